#include "file.h"

#include <chrono>
#include <limits>
#include <thread>

namespace {

// A file held for a moment by another program is tried again after 10, 20, 40, 80 and 160 ms:
// a scanner's look at a closed file takes a few milliseconds to a few tens, and a file still
// held after 310 ms in all is held for good (a player, a second copy of this program) and is
// reported like any other failed opening.
constexpr int kBusyRetries = 5;
constexpr std::chrono::milliseconds kFirstBusyWait{10};

}  // namespace

CFile::~CFile() { Abort(); }

bool CFile::Open(const std::string& strPath, EMode eMode, NativeHandle hFolder) {
    Abort();
    const EAccess eAccess = eMode == EMode::read    ? EAccess::read
                            : eMode == EMode::write ? EAccess::write
                                                    : EAccess::update;
    SOpenedFile opened;
    SysError nError = FileSystem().OpenExisting(hFolder, strPath, eAccess, &opened);
    auto wait = kFirstBusyWait;
    for (int nRetry = 0; nRetry < kBusyRetries && nError != 0 && FileSystem().IsBusy(nError);
         ++nRetry, wait *= 2) {
        std::this_thread::sleep_for(wait);
        nError = FileSystem().OpenExisting(hFolder, strPath, eAccess, &opened);
    }
    m_nOpenError = nError;
    if (nError != 0) return false;
    m_hFile = opened.hFile;
    m_nLength = opened.nLength;
    m_bWritable = opened.bWritable;
    m_nLinks = opened.nLinks;
    m_nPosition = 0;
    m_strPath = strPath;
    m_hFolder = hFolder;
    return true;
}

void CFile::Raise(SysError nError, CFileException::ECause eIfNone) const {
    const auto eCause = nError != 0 ? FileSystem().CauseOf(nError) : eIfNone;
    throw CFileException(eCause, nError, m_strPath);
}

void CFile::Seek(std::int64_t nOffset) {
    if (nOffset < 0) Raise(0, CFileException::ECause::badSeek);
    m_nPosition = static_cast<std::uint64_t>(nOffset);
}

std::size_t CFile::Read(void* pBuffer, std::size_t nCount) {
    std::size_t nRead = 0;
    if (const SysError nError = FileSystem().ReadAt(m_hFile, m_nPosition, pBuffer, nCount, &nRead))
        Raise(nError, CFileException::ECause::hardIO);
    m_nPosition += nRead;
    return nRead;
}

void CFile::Write(const void* pBuffer, std::size_t nCount) {
    if (nCount == 0) return;
    std::size_t nWritten = 0;
    const SysError nError = FileSystem().WriteAt(m_hFile, m_nPosition, pBuffer, nCount, &nWritten);
    m_nPosition += nWritten;
    if (m_nPosition > m_nLength) m_nLength = m_nPosition;
    if (nError != 0 || nWritten < nCount) Raise(nError, CFileException::ECause::diskFull);
}

void CFile::SetLength(std::uint64_t nLength) {
    if (const SysError nError = FileSystem().SetLength(m_hFile, nLength))
        Raise(nError, CFileException::ECause::hardIO);
    m_nLength = nLength;
}

void CFile::Close() {
    if (!IsOpen()) return;
    const NativeHandle hFile = m_hFile;
    m_hFile = kNoHandle;
    if (const SysError nError = FileSystem().Close(hFile))
        Raise(nError, CFileException::ECause::hardIO);
}

void CFile::Abort() noexcept {
    if (!IsOpen()) return;
    FileSystem().Close(m_hFile);
    m_hFile = kNoHandle;
}
