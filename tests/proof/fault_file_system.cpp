/*
 * Wraps the native file system so that every open, read, write, set-length, close, search and
 * search step first passes through Begin. Begin waits a random jitter, appends a record to the
 * shared list under the mutex, and picks the fault planned for that place. Places come from
 * per-path counters: OpenExisting and FindFiles number each opening or search of a path, and
 * PlaceOn counts each kind of operation per open handle. As a result, a place names the same
 * operation whatever order threads run in. A faulted operation either skips the native call or
 * trims its result, and MarkFailed flags its record.
 */
#include "fault_file_system.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace {

// The listing of a search, counted and failed like every other operation.
class CFaultDirSearch final : public CDirSearch {
public:
    CFaultDirSearch(CFaultFileSystem& fileSystem, std::unique_ptr<CDirSearch> pInner,
                    std::string strDir, std::size_t nSearch)
        : m_fileSystem(fileSystem),
          m_pInner(std::move(pInner)),
          m_strDir(std::move(strDir)),
          m_nSearch(nSearch) {}

    // Steps are numbered from 1 within search m_nSearch of m_strDir, so a fault at {findNext, dir,
    // 2, 3} hits the third step of the second search of dir.
    bool FindNextFile() noexcept override {
        const auto begun = m_fileSystem.Begin({EOp::findNext, m_strDir, m_nSearch, ++m_nSteps});
        if (begun.m_eFault == EFault::error) {
            m_fileSystem.MarkFailed(begun.m_nIndex);
            // The error sticks: GetError reports EIO from now on, and the inner search is not
            // advanced.
            m_nError = EIO;
            return false;  // the listing cannot be read any further
        }
        return m_pInner->FindNextFile();
    }
    SysError GetError() const noexcept override {
        return m_nError ? m_nError : m_pInner->GetError();
    }
    const std::string& GetFileName() const noexcept override { return m_pInner->GetFileName(); }
    NativeHandle FolderHandle() const noexcept override { return m_pInner->FolderHandle(); }
    SFileKey GetFileKey() noexcept override { return m_pInner->GetFileKey(); }
    SFileKey FolderKey() noexcept override { return m_pInner->FolderKey(); }
    bool IsDirectory() noexcept override { return m_pInner->IsDirectory(); }

private:
    CFaultFileSystem& m_fileSystem;
    std::unique_ptr<CDirSearch> m_pInner;
    std::string m_strDir;
    std::size_t m_nSearch;
    // Counts every FindNextFile call so far, failed ones included.
    std::size_t m_nSteps = 0;
    SysError m_nError = 0;
};

}  // namespace

const char* OpName(EOp eOp) noexcept {
    switch (eOp) {
        case EOp::open:
            return "open";
        case EOp::read:
            return "read";
        case EOp::write:
            return "write";
        case EOp::setLength:
            return "set-length";
        case EOp::close:
            return "close";
        case EOp::findFiles:
            return "find-files";
        case EOp::findNext:
            return "find-next";
    }
    return "?";
}

const char* FaultName(EFault eFault) noexcept {
    switch (eFault) {
        case EFault::none:
            return "none";
        case EFault::error:
            return "error";
        case EFault::shortRead:
            return "short-read";
        case EFault::shortWrite:
            return "short-write";
        case EFault::failingClose:
            return "failing-close";
    }
    return "?";
}

// Read and write get two faults each and close gets failingClose; every other kind gets error
// only. A sweep runs one case per entry.
std::vector<EFault> FaultsFor(EOp eOp) {
    switch (eOp) {
        case EOp::read:
            return {EFault::error, EFault::shortRead};
        case EOp::write:
            return {EFault::error, EFault::shortWrite};
        case EOp::close:
            return {EFault::failingClose};
        default:
            return {EFault::error};
    }
}

CFaultFileSystem::CFaultFileSystem(SOpPlace place, EFault eFault,
                                   const std::vector<std::string>* pMessages,
                                   std::size_t nConcurrency, int nJitterMicros, unsigned nSeed)
    : m_pMessages(pMessages),
      m_nConcurrency(nConcurrency),
      m_nJitterMicros(nJitterMicros),
      m_random(nSeed) {
    // The default place with EFault::none adds nothing, since AddFault drops none.
    AddFault(std::move(place), eFault);
}

void CFaultFileSystem::AddFault(SOpPlace place, EFault eFault) {
    if (eFault == EFault::none) return;
    const std::lock_guard lock(m_mutex);
    m_faults.emplace_back(std::move(place), eFault);
}

void CFaultFileSystem::Jitter() {
    // Zero or negative jitter skips the wait entirely.
    if (m_nJitterMicros <= 0) return;
    int nMicros = 0;
    {
        // The generator is shared between threads, so drawing from it takes the mutex; the sleep
        // happens after the lock is released, so other operations go on meanwhile.
        const std::lock_guard lock(m_mutex);
        nMicros = std::uniform_int_distribution<int>(0, m_nJitterMicros)(m_random);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(nMicros));
}

CFaultFileSystem::SBegun CFaultFileSystem::Begin(const SOpPlace& place) {
    Jitter();
    std::function<void(const SOpRecord&)> onOp;
    // The message log is the walking thread's: read only where that is the only thread.
    SOpRecord record{place, std::uncaught_exceptions() > 0,
                     m_pMessages != nullptr && m_nConcurrency == 1 ? m_pMessages->size() : 0};
    SBegun begun{0, EFault::none};
    {
        const std::lock_guard lock(m_mutex);
        // If several entries match, the last one wins.
        for (const auto& [target, eFault] : m_faults) {
            if (place == target) {
                begun.m_eFault = eFault;
                // A fault on a write marks the whole path full.
                if (place.m_eOp == EOp::write) m_fullFor[place.m_strPath] = eFault;
            }
        }
        // Any later write to a full path, in this opening or a later one, gets the same fault even
        // if none was planned there. Example: a fault at write 1 of opening 2 also hits write 2 of
        // opening 2 and write 1 of opening 3.
        if (const auto it = m_fullFor.find(place.m_strPath);
            place.m_eOp == EOp::write && it != m_fullFor.end())
            begun.m_eFault = it->second;
        begun.m_nIndex = m_ops.size();
        m_ops.push_back(record);
        // The callback is copied under the lock and called outside it, so a callback that sleeps
        // or calls Ops neither blocks other operations nor deadlocks on the mutex.
        onOp = m_onOp;
    }
    if (onOp) onOp(record);
    return begun;
}

void CFaultFileSystem::MarkFailed(std::size_t nIndex) noexcept {
    const std::lock_guard lock(m_mutex);
    // Records are only ever appended, so an index from Begin stays valid.
    m_ops[nIndex].m_bSucceeded = false;
}

std::vector<SOpRecord> CFaultFileSystem::Ops() const {
    const std::lock_guard lock(m_mutex);
    return m_ops;
}

SOpPlace CFaultFileSystem::PlaceOn(EOp eOp, NativeHandle hFile) {
    const std::lock_guard lock(m_mutex);
    SOpening& opening = m_open[hFile];
    // OpenExisting seeds open at 1, so the first read on a handle is read 1 of its opening.
    return {eOp, opening.m_strPath, opening.m_nOpening, ++opening.m_counts[eOp]};
}

SysError CFaultFileSystem::OpenExisting(NativeHandle hFolder, const std::string& strPath,
                                        EAccess eAccess, SOpenedFile* pOpened) noexcept {
    std::size_t nOpening = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Openings are counted per path across handles: the second open of a path gets opening 2
        // even after the first one closed.
        nOpening = ++m_openings[{EOp::open, strPath}];
    }
    const auto begun = Begin({EOp::open, strPath, nOpening, 1});
    if (begun.m_eFault != EFault::none) {
        MarkFailed(begun.m_nIndex);
        // Any fault refuses the open before the native call, so no handle exists to release.
        return EACCES;
    }
    const SysError nError = NativeFileSystem().OpenExisting(hFolder, strPath, eAccess, pOpened);
    if (nError != 0) {
        MarkFailed(begun.m_nIndex);
    } else {
        const std::lock_guard lock(m_mutex);
        // A handle is registered only after a successful native open.
        m_open[pOpened->hFile] = {strPath, nOpening, {{EOp::open, 1}}};
    }
    return nError;
}

SysError CFaultFileSystem::ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer,
                                  std::size_t nCount, std::size_t* pnRead) noexcept {
    const auto begun = Begin(PlaceOn(EOp::read, hFile));
    if (begun.m_eFault == EFault::error) {
        MarkFailed(begun.m_nIndex);
        *pnRead = 0;
        return EIO;
    }
    const SysError nError = NativeFileSystem().ReadAt(hFile, nPosition, pBuffer, nCount, pnRead);
    // The short read keeps the native error and is not marked failed. Example: 10 bytes read
    // become (10-1)/2 = 4, 1 byte becomes 0, so a positive count always shrinks.
    if (begun.m_eFault == EFault::shortRead && *pnRead > 0) *pnRead = (*pnRead - 1) / 2;
    return nError;
}

SysError CFaultFileSystem::WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                                   std::size_t nCount, std::size_t* pnWritten) noexcept {
    const auto begun = Begin(PlaceOn(EOp::write, hFile));
    if (begun.m_eFault == EFault::error) {
        MarkFailed(begun.m_nIndex);
        *pnWritten = 0;
        // Through m_fullFor, later writes to this path fail the same way.
        return ENOSPC;
    }
    if (begun.m_eFault == EFault::shortWrite) {
        // Marked failed even though the trimmed native result is returned: with nCount 7, only 3
        // bytes are written and reported.
        MarkFailed(begun.m_nIndex);
        // A disk that fills up half-way: part of the bytes really land in the file.
        return NativeFileSystem().WriteAt(hFile, nPosition, pBuffer, nCount / 2, pnWritten);
    }
    return NativeFileSystem().WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
}

SysError CFaultFileSystem::SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept {
    const auto begun = Begin(PlaceOn(EOp::setLength, hFile));
    // Every fault planned on set-length fails it with EIO before the native call.
    if (begun.m_eFault != EFault::none) {
        MarkFailed(begun.m_nIndex);
        return EIO;
    }
    return NativeFileSystem().SetLength(hFile, nLength);
}

SysError CFaultFileSystem::Close(NativeHandle hFile) noexcept {
    const auto begun = Begin(PlaceOn(EOp::close, hFile));
    {
        const std::lock_guard lock(m_mutex);
        // The entry is erased whether or not a fault applies, so a handle value the native layer
        // hands out again starts with fresh counts.
        m_open.erase(hFile);
    }
    // The native close runs even under failingClose, so the descriptor is released before EIO is
    // reported.
    const SysError nError = NativeFileSystem().Close(hFile);
    if (begun.m_eFault == EFault::none) return nError;
    MarkFailed(begun.m_nIndex);
    return EIO;  // released all the same, as a close that fails on a network share
}

std::unique_ptr<CDirSearch> CFaultFileSystem::FindFiles(const std::string& strDir,
                                                        const std::string& strPattern,
                                                        EReach eReach, SysError* pError) {
    std::size_t nSearch = 0;
    {
        const std::lock_guard lock(m_mutex);
        // The kind in the key keeps searches of a folder counted apart from openings of the same
        // path.
        nSearch = ++m_openings[{EOp::findFiles, strDir}];
    }
    const auto begun = Begin({EOp::findFiles, strDir, nSearch, 1});
    if (begun.m_eFault != EFault::none) {
        MarkFailed(begun.m_nIndex);
        *pError = EIO;
        return nullptr;
    }
    auto pInner = NativeFileSystem().FindFiles(strDir, strPattern, eReach, pError);
    // On native failure, pError keeps whatever the native search set.
    if (!pInner) {
        MarkFailed(begun.m_nIndex);
        return nullptr;
    }
    // The wrapper holds a reference to this file system and must not outlive it.
    return std::make_unique<CFaultDirSearch>(*this, std::move(pInner), strDir, nSearch);
}

CFileException::ECause CFaultFileSystem::CauseOf(SysError nError) const noexcept {
    // The injected EIO, ENOSPC and EACCES are classified exactly as native errors would be.
    return NativeFileSystem().CauseOf(nError);
}

std::string CFaultFileSystem::ErrorText(SysError nError) const {
    return NativeFileSystem().ErrorText(nError);
}
