// <windows.h> first, as in the file system's other sources: it renames FindNextFile, and the
// search's declaration and its definition here must be renamed alike.
#include <windows.h>

#include "folder_search.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "../wildcard.h"
#include "final_path.h"
#include "handle.h"
#include "long_path.h"
#include "wide.h"

namespace {

// One call lists up to this much: what a network share's server sends in one reply.
constexpr std::size_t kBatchBytes = 64 * 1024;

// The file systems that do not list with file ids (some third-party ones and redirectors) say
// so in one of these; their listing goes on without ids, as Windows 8 and later can.
bool ClassUnknown(DWORD nError) noexcept {
    return nError == ERROR_INVALID_PARAMETER || nError == ERROR_INVALID_LEVEL ||
           nError == ERROR_NOT_SUPPORTED || nError == ERROR_INVALID_FUNCTION;
}

template <typename T>
T FieldAt(const std::byte* pEntry, std::size_t nOffset) noexcept {
    T value{};
    std::memcpy(&value, pEntry + nOffset, sizeof value);
    return value;
}

// Lists one open folder a batch at a time. Every entry comes with its real name only: the
// system's own "*.mp3" also matched short 8.3 names (X~1.MP3 for "x.mp3x"); here the pattern is
// matched against the real name alone, so such an entry is never delivered. With the entries
// come their attributes and file ids, which on NTFS, ReFS, FAT and SMB shares (and Wine) are
// the files' identities on their volume: two names of one file, by a hard link or through a
// junction to its folder, have one id.
class CWin32DirSearch final : public CDirSearch {
public:
    CWin32DirSearch(CHandle folder, std::string strPattern)
        : m_folder(std::move(folder)),
          m_batch(kBatchBytes / sizeof(std::uint64_t)),
          m_strPattern(std::move(strPattern)) {}

    // Reads the first batch: 0, or why the folder cannot be listed at all.
    SysError Start() noexcept {
        if (ReadBatch(FileIdBothDirectoryRestartInfo)) return 0;
        if (ClassUnknown(m_nError)) {
            m_bIds = false;
            if (ReadBatch(FileFullDirectoryRestartInfo)) return 0;
        }
        // A folder that holds no entry at all (a volume's empty root) is a search with none.
        if (m_nError == ERROR_FILE_NOT_FOUND) m_nError = 0;
        return m_nError;
    }

    bool FindNextFile() noexcept override {
        while (!m_bEnd) {
            if (m_nAt == kNone) {
                if (!ReadBatch(m_bIds ? FileIdBothDirectoryInfo : FileFullDirectoryInfo)) break;
                continue;
            }
            if (!TakeEntry()) break;
            if (MatchesWildcard(m_strName, m_strPattern)) return true;
        }
        return false;
    }

    SysError GetError() const noexcept override { return m_nError; }
    const std::string& GetFileName() const noexcept override { return m_strName; }
    bool IsDirectory() noexcept override { return (m_nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    NativeHandle FolderHandle() const noexcept override {
        return reinterpret_cast<NativeHandle>(m_folder.Get());
    }

    SFileKey GetFileKey() noexcept override {
        // 0 where the file system gives none, all ones where its id does not fit (ReFS).
        if (m_nFileId == 0 || m_nFileId == ~std::uint64_t{0} || !AskFolder()) return {};
        return {m_nVolume, m_nFileId, {}};
    }

    SFileKey FolderKey() noexcept override {
        if (!AskFolder() || m_nFolderIndex == 0) return {};
        return {m_nVolume, m_nFolderIndex, {}};
    }

private:
    // The folder's volume and file index, asked once: every entry listed lies on that volume.
    bool AskFolder() noexcept {
        if (!m_bVolumeKnown) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (!::GetFileInformationByHandle(m_folder.Get(), &info)) return false;
            m_nVolume = info.dwVolumeSerialNumber;
            m_nFolderIndex =
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            m_bVolumeKnown = true;
        }
        return true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    const std::byte* Batch() const noexcept {
        return reinterpret_cast<const std::byte*>(m_batch.data());
    }

    bool ReadBatch(FILE_INFO_BY_HANDLE_CLASS eClass) noexcept {
        m_nAt = kNone;
        if (!::GetFileInformationByHandleEx(m_folder.Get(), eClass, m_batch.data(),
                                            static_cast<DWORD>(kBatchBytes))) {
            const DWORD nError = ::GetLastError();
            return BreakOff(nError == ERROR_NO_MORE_FILES ? 0 : nError);
        }
        m_nAt = 0;
        m_bEnd = false;
        m_nError = 0;
        return true;
    }

    // Makes the entry at m_nAt current and moves on to the next. The system writes the batch,
    // but a share's server fills it: an entry that does not lie within it breaks the listing off.
    bool TakeEntry() noexcept {
        static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength) ==
                          offsetof(FILE_FULL_DIR_INFO, FileNameLength) &&
                      offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes) ==
                          offsetof(FILE_FULL_DIR_INFO, FileAttributes));
        const std::size_t nNameAt = m_bIds ? offsetof(FILE_ID_BOTH_DIR_INFO, FileName)
                                           : offsetof(FILE_FULL_DIR_INFO, FileName);
        if (nNameAt > kBatchBytes - m_nAt) return BreakOff(ERROR_INVALID_DATA);
        const std::byte* pEntry = Batch() + m_nAt;
        const auto nNext = FieldAt<DWORD>(pEntry, offsetof(FILE_FULL_DIR_INFO, NextEntryOffset));
        const auto nNameLength =
            FieldAt<DWORD>(pEntry, offsetof(FILE_FULL_DIR_INFO, FileNameLength));
        if (nNameLength > kBatchBytes - m_nAt - nNameAt || nNameLength % sizeof(wchar_t) != 0 ||
            (nNext != 0 && (nNext < nNameAt + nNameLength || nNext > kBatchBytes - m_nAt)))
            return BreakOff(ERROR_INVALID_DATA);
        try {
            std::wstring strName(nNameLength / sizeof(wchar_t), L'\0');
            std::memcpy(strName.data(), pEntry + nNameAt, nNameLength);
            m_strName = WideToUtf8(strName);
        } catch (...) {
            return BreakOff(ERROR_NOT_ENOUGH_MEMORY);
        }
        m_nAttributes = FieldAt<DWORD>(pEntry, offsetof(FILE_FULL_DIR_INFO, FileAttributes));
        m_nFileId =
            m_bIds ? FieldAt<std::uint64_t>(pEntry, offsetof(FILE_ID_BOTH_DIR_INFO, FileId)) : 0;
        m_nAt = nNext == 0 ? kNone : m_nAt + nNext;
        return true;
    }

    bool BreakOff(DWORD nError) noexcept {
        m_nError = static_cast<SysError>(nError);
        m_bEnd = true;
        return false;
    }

    CHandle m_folder;
    std::vector<std::uint64_t> m_batch;  // 8-byte aligned, as the entries are
    std::size_t m_nAt = kNone;           // the next entry's offset in the batch
    bool m_bIds = true;                  // listed with file ids
    bool m_bEnd = false;
    std::string m_strPattern;
    std::string m_strName;
    DWORD m_nAttributes = 0;
    std::uint64_t m_nFileId = 0;
    DWORD m_nVolume = 0;
    std::uint64_t m_nFolderIndex = 0;
    bool m_bVolumeKnown = false;
    SysError m_nError = 0;
};

// Opens the folder strDir for listing, following a link, and holds it: sharing everything, so
// that nobody else is kept from reading, writing, renaming or removing it meanwhile.
SysError OpenFolder(const std::wstring& strCurrent, const std::string& strDir, EReach eReach,
                    CHandle* pFolder) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    *pFolder = CHandle(::CreateFileW(ExtendedPath(strCurrent, Utf8ToWide(strDir)).c_str(),
                                     FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!pFolder->IsOpen()) return static_cast<SysError>(::GetLastError());
    // The flag opens a file too: a folder replaced by a file is no folder to list.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(pFolder->Get(), FileAttributeTagInfo, &tag, sizeof tag))
        return static_cast<SysError>(::GetLastError());
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    if (eReach == EReach::anywhere) return 0;
    // Where the folder opened lies decides, whatever name led to it: a junction, a symbolic link
    // or a mount point followed, or a link the system followed without saying so (Wine opens a
    // Unix link's target even when asked for the link itself). A plain folder of the current
    // directory lies inside it by its final path too; the cost is the asking, once an album.
    CHandle top(::CreateFileW(ExtendedPath(strCurrent, L".").c_str(), FILE_READ_ATTRIBUTES,
                              kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
    if (!top.IsOpen()) return static_cast<SysError>(::GetLastError());
    bool bInside = false;
    if (const DWORD nError = FolderLiesInside(top.Get(), pFolder->Get(), &bInside))
        return static_cast<SysError>(nError);
    return bInside ? 0 : kLeadsOut;
}

}  // namespace

std::unique_ptr<CDirSearch> StartFolderSearch(const std::string& strDir,
                                              const std::string& strPattern, EReach eReach,
                                              SysError* pError) {
    CHandle folder;
    *pError = OpenFolder(CurrentDirectory(), strDir, eReach, &folder);
    if (*pError != 0) return nullptr;
    auto pSearch = std::make_unique<CWin32DirSearch>(std::move(folder), strPattern);
    *pError = pSearch->Start();
    if (*pError != 0) return nullptr;
    return pSearch;
}
