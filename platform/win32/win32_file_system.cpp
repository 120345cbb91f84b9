// The file system of Windows, through its wide-character calls. The engine's names are UTF-8;
// they are converted at this boundary only, so the engine sees the same names as elsewhere.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "../file_system.h"
#include "folder_search.h"
#include "handle.h"
#include "long_path.h"
#include "reparse_point.h"
#include "wide.h"

namespace {

HANDLE ToHandle(NativeHandle hFile) noexcept { return reinterpret_cast<HANDLE>(hFile); }

OVERLAPPED AtPosition(std::uint64_t nPosition) noexcept {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(nPosition);
    overlapped.OffsetHigh = static_cast<DWORD>(nPosition >> 32);
    return overlapped;
}

// A single ReadFile or WriteFile moves at most this much.
constexpr std::size_t kMaxChunk = std::numeric_limits<DWORD>::max() / 2 + 1;

// Where a track is opened: through the open folder the search listed, by the track's own name,
// or by its full path where there is no such folder.
//
// Through the folder, the opening is NtCreateFile's with the folder's handle as its root
// directory, the only way Windows opens a name relative to an open folder. It is worth its
// system call: a track is then the entry of the folder that was listed (and, for an album that is
// a link, found inside the archive), even when the folder has been renamed or swapped for a
// junction since; by its path, the name would be looked up afresh and could lead anywhere. Every
// file system Windows and Wine ship (NTFS, ReFS, FAT, SMB and the other redirectors) opens names
// relative to a folder. The name is taken as it stands: no Win32 trimming of trailing dots and
// spaces, and a device name such as CON names a file in the folder.
struct STrackPlace {
    HANDLE hFolder = nullptr;  // null: strName is the full path
    std::wstring strName;
};

constexpr DWORD kNoSharing = 0;

// Share mode 0 denies the file to every other opener while it is open; OPEN_EXISTING never
// creates and never truncates. A folder cannot be opened this way at all. bOwnReparsePoint
// opens a reparse point itself rather than what it stands for.
HANDLE Open(const STrackPlace& place, DWORD nAccess, bool bOwnReparsePoint) noexcept {
    if (place.hFolder == nullptr) {
        return ::CreateFileW(
            place.strName.c_str(), nAccess, kNoSharing, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | (bOwnReparsePoint ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    }
    if (place.strName.size() * sizeof(wchar_t) > 0xFFFF) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING name{};
    name.Buffer = const_cast<PWSTR>(place.strName.c_str());
    name.Length = name.MaximumLength = static_cast<USHORT>(place.strName.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, place.hFolder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE hFile = nullptr;
    // What CreateFileW asks for its own openings: synchronous, of a file that is no folder.
    const NTSTATUS nStatus = ::NtCreateFile(&hFile, nAccess | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                            &attributes, &status, nullptr, 0, kNoSharing, FILE_OPEN,
                                            FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                                                (bOwnReparsePoint ? FILE_OPEN_REPARSE_POINT : 0),
                                            nullptr, 0);
    if (!NT_SUCCESS(nStatus)) {
        ::SetLastError(::RtlNtStatusToDosError(nStatus));
        return INVALID_HANDLE_VALUE;
    }
    return hFile;
}

// A reparse point that is the file itself (a cloud placeholder): opened again through its
// filter, which brings in the content. The name must still be the same file, else something
// took its place in between.
SysError Reopen(const STrackPlace& place, DWORD nAccess, const BY_HANDLE_FILE_INFORMATION& seen,
                HANDLE* phFile) noexcept {
    ::CloseHandle(*phFile);
    *phFile = Open(place, nAccess, false);
    if (*phFile == INVALID_HANDLE_VALUE) return static_cast<SysError>(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(*phFile, &info))
        return static_cast<SysError>(::GetLastError());
    if (info.dwVolumeSerialNumber != seen.dwVolumeSerialNumber ||
        info.nFileIndexHigh != seen.nFileIndexHigh || info.nFileIndexLow != seen.nFileIndexLow)
        return ERROR_CANT_ACCESS_FILE;
    return 0;
}

// What the opened file must be: a file on a disk (a device name such as CON or NUL opens a
// device), and writable when opened for writing.
SysError CheckOpened(HANDLE hFile, EAccess eAccess, BY_HANDLE_FILE_INFORMATION* pInfo) noexcept {
    if (::GetFileType(hFile) != FILE_TYPE_DISK) return ERROR_BAD_FILE_TYPE;
    if (!::GetFileInformationByHandle(hFile, pInfo)) return static_cast<SysError>(::GetLastError());
    if ((pInfo->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_ACCESS_DENIED;
    // Windows refuses this itself; Wine run as root does not.
    if (eAccess == EAccess::write && (pInfo->dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    return 0;
}

class CWin32FileSystem final : public CFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        STrackPlace place;
        try {
            if (hFolder == kNoHandle) {
                place.strName = ExtendedPath(CurrentDirectory(), Utf8ToWide(strPath));
            } else {
                // Through the album's own handle the name is its last component only.
                place.hFolder = ToHandle(hFolder);
                place.strName = Utf8ToWide(strPath.substr(strPath.find_last_of("/\\") + 1));
            }
        } catch (...) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        DWORD nAccess = eAccess == EAccess::read    ? GENERIC_READ
                        : eAccess == EAccess::write ? GENERIC_WRITE
                                                    : GENERIC_READ | GENERIC_WRITE;
        // The reparse point itself, not what it leads to: a link named like a track is seen
        // and refused without ever being followed. A plain file is opened by this one call.
        HANDLE hFile = Open(place, nAccess, true);
        if (hFile == INVALID_HANDLE_VALUE && eAccess == EAccess::update &&
            ::GetLastError() == ERROR_ACCESS_DENIED) {
            nAccess = GENERIC_READ;  // a file that may only be read is still read
            hFile = Open(place, nAccess, true);
        }
        if (hFile == INVALID_HANDLE_VALUE) return static_cast<SysError>(::GetLastError());
        SysError nError = 0;
        BY_HANDLE_FILE_INFORMATION info{};
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!::GetFileInformationByHandleEx(hFile, FileAttributeTagInfo, &tag, sizeof tag))
            nError = static_cast<SysError>(::GetLastError());
        else if (IsLinkEntry(tag.FileAttributes, tag.ReparseTag))
            nError = ERROR_CANT_ACCESS_FILE;
        else if (!::GetFileInformationByHandle(hFile, &info))
            nError = static_cast<SysError>(::GetLastError());
        else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            nError = Reopen(place, nAccess, info, &hFile);
        if (nError == 0) nError = CheckOpened(hFile, eAccess, &info);
        if (nError != 0) {
            if (hFile != INVALID_HANDLE_VALUE) ::CloseHandle(hFile);
            return nError;
        }
        pOpened->hFile = reinterpret_cast<NativeHandle>(hFile);
        pOpened->nLength =
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // Windows refuses a read-only file for writing itself; Wine run as root does not.
        pOpened->bWritable = (nAccess & GENERIC_WRITE) != 0 &&
                             (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
        pOpened->nLinks = info.nNumberOfLinks;
        return 0;
    }

    bool IsBusy(SysError nError) const noexcept override {
        return nError == ERROR_SHARING_VIOLATION || nError == ERROR_LOCK_VIOLATION;
    }

    // Round trips to a share overlap; handles are no scarce resource here.
    std::size_t Concurrency() const noexcept override { return 32; }

    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        *pnRead = 0;
        auto* pBytes = static_cast<char*>(pBuffer);
        while (*pnRead < nCount) {
            OVERLAPPED overlapped = AtPosition(nPosition + *pnRead);
            const DWORD nAsk = static_cast<DWORD>(std::min(nCount - *pnRead, kMaxChunk));
            DWORD nRead = 0;
            if (!::ReadFile(ToHandle(hFile), pBytes + *pnRead, nAsk, &nRead, &overlapped)) {
                const DWORD nError = ::GetLastError();
                if (nError == ERROR_HANDLE_EOF) break;  // a position at or past the end
                return static_cast<SysError>(nError);
            }
            if (nRead == 0) break;
            *pnRead += nRead;
        }
        return 0;
    }

    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        *pnWritten = 0;
        const auto* pBytes = static_cast<const char*>(pBuffer);
        while (*pnWritten < nCount) {
            OVERLAPPED overlapped = AtPosition(nPosition + *pnWritten);
            const DWORD nAsk = static_cast<DWORD>(std::min(nCount - *pnWritten, kMaxChunk));
            DWORD nWritten = 0;
            if (!::WriteFile(ToHandle(hFile), pBytes + *pnWritten, nAsk, &nWritten, &overlapped))
                return static_cast<SysError>(::GetLastError());
            *pnWritten += nWritten;
            if (nWritten < nAsk) break;  // stored fewer bytes than asked: the caller decides
        }
        return 0;
    }

    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        LARGE_INTEGER position{};
        position.QuadPart = static_cast<LONGLONG>(nLength);
        if (!::SetFilePointerEx(ToHandle(hFile), position, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(ToHandle(hFile)))
            return static_cast<SysError>(::GetLastError());
        return 0;
    }

    SysError Close(NativeHandle hFile) noexcept override {
        return ::CloseHandle(ToHandle(hFile)) ? 0 : static_cast<SysError>(::GetLastError());
    }

    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        return StartFolderSearch(strDir, strPattern, eReach, pError);
    }

    std::string LinkTarget(const std::string& strPath) const override {
        const CHandle link(::CreateFileW(
            ExtendedPath(CurrentDirectory(), Utf8ToWide(strPath)).c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!link.IsOpen()) return {};
        std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD nSize = 0;
        if (!::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                               static_cast<DWORD>(data.size()), &nSize, nullptr))
            return {};
        return WideToUtf8(ReparseTargetName(data.data(), nSize));
    }

    CFileException::ECause CauseOf(SysError nError) const noexcept override {
        switch (static_cast<DWORD>(nError)) {
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
            case ERROR_FILE_TOO_LARGE:
                return CFileException::ECause::diskFull;
            case ERROR_CRC:
            case ERROR_READ_FAULT:
            case ERROR_WRITE_FAULT:
            case ERROR_GEN_FAILURE:
            case ERROR_IO_DEVICE:
            case ERROR_SECTOR_NOT_FOUND:
                return CFileException::ECause::hardIO;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_WRITE_PROTECT:
                return CFileException::ECause::accessDenied;
            case ERROR_NEGATIVE_SEEK:
            case ERROR_SEEK:
            case ERROR_SEEK_ON_DEVICE:
                return CFileException::ECause::badSeek;
            case ERROR_HANDLE_EOF:
                return CFileException::ECause::endOfFile;
            default:
                return CFileException::ECause::generic;
        }
    }

    std::string ErrorText(SysError nError) const override {
        wchar_t* pszText = nullptr;
        const DWORD nLength =
            ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, static_cast<DWORD>(nError), 0,
                             reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
        if (nLength == 0 || pszText == nullptr) return "error " + std::to_string(nError);
        std::wstring strText(pszText, nLength);
        ::LocalFree(pszText);
        // The system's texts end in a full stop and a line break; the caller adds its own.
        while (!strText.empty() && (strText.back() == L'\n' || strText.back() == L'\r' ||
                                    strText.back() == L' ' || strText.back() == L'.'))
            strText.pop_back();
        return WideToUtf8(strText);
    }
};

}  // namespace

CFileSystem& NativeFileSystem() noexcept {
    static CWin32FileSystem s_fileSystem;
    return s_fileSystem;
}
