// The operating system's files and directory searches, as the engine needs them.
//
// Everything the engine does to the disk goes through one CFileSystem. The native one is the
// default; a test may put a wrapper in front of it (SetFileSystem) to watch or fail operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "file_exception.h"

// An open file as the system knows it (a descriptor, a handle).
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// The system's error code of a failed operation; 0 means success.
using SysError = int;

// How far a search may reach from the current directory (the archive folder) when the folder
// it is asked for is a link.
enum class EReach {
    anywhere,  // wherever the link leads
    // Only a folder that lies inside the current directory, links and all resolved, decided on
    // the folder actually opened: one that leads out fails with kLeadsOut.
    inside,
};

// A search of a folder that leads out of the current directory, where it may not.
inline constexpr SysError kLeadsOut = -2;
// A track that opened but may only be read, where a run must write it.
inline constexpr SysError kOnlyReadable = -3;
// A track whose length changed between its opening and its check: another program writes it.
inline constexpr SysError kChangedMeanwhile = -4;

enum class EAccess {
    read,
    write,
    // Read, and write too where the file may be written: one handle from a check to a write.
    update,
};

struct SOpenedFile {
    NativeHandle hFile = kNoHandle;
    std::uint64_t nLength = 0;  // measured once access is held
    bool bWritable = false;     // whether the handle may be written to
    std::uint32_t nLinks = 1;   // the file's names (hard links) on its file system
};

// A file's identity on its system (device and file number): two names, or two folders, that
// lead to one file have one key. Unknown where nFile is 0. Where the file system lists no
// number it can vouch for, the identity is the folder's number and the entry's name (strName):
// exact for one folder reached by two names, and never the same for two files.
struct SFileKey {
    std::uint64_t nDevice = 0;
    std::uint64_t nFile = 0;
    std::string strName;
    bool Known() const noexcept { return nFile != 0; }
    bool operator==(const SFileKey&) const = default;
    bool operator<(const SFileKey& other) const noexcept {
        return std::tie(nDevice, nFile, strName) <
               std::tie(other.nDevice, other.nFile, other.strName);
    }
};

// One directory search. Destroying it ends the search.
class CDirSearch {
public:
    virtual ~CDirSearch() = default;
    // Makes the next matching entry current. False at the end of the listing and when it
    // cannot be read any further.
    virtual bool FindNextFile() noexcept = 0;
    // Why the last FindNextFile gave false: 0 at the true end of the listing.
    virtual SysError GetError() const noexcept = 0;
    // The current entry's bare name.
    virtual const std::string& GetFileName() const noexcept = 0;
    // Whether the current entry is a directory, a link to one counting as one.
    virtual bool IsDirectory() noexcept = 0;
    // The current entry's identity, as the listing tells it (unknown where it does not).
    virtual SFileKey GetFileKey() noexcept = 0;
    // The searched folder itself, open while the search lives, for openings relative to it;
    // kNoHandle where the system has no such handle.
    virtual NativeHandle FolderHandle() const noexcept = 0;
    // The searched folder's identity (unknown where the system does not tell it): two folders
    // with one key are one folder reached by two names.
    virtual SFileKey FolderKey() noexcept { return {}; }
};

class CFileSystem {
public:
    virtual ~CFileSystem() = default;

    // Opens an existing regular file without creating or truncating it, and denies it to every
    // other opener (taken without waiting). Fails on anything that is not a regular file, on a
    // link, and never blocks. strPath is relative to the current directory; where hFolder is a
    // folder's handle (of a search of the folder that holds the file), the file is reached
    // through it by its last name, so that the folder cannot be swapped under the opening.
    // A file without any write permission is never writable, whoever asks.
    virtual SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                                  SOpenedFile* pOpened) noexcept = 0;
    // Whether a failed opening met a file that another program holds for a moment (a search
    // indexer or a virus scanner right after a close): worth trying again shortly.
    virtual bool IsBusy(SysError /*nError*/) const noexcept { return false; }
    virtual SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer,
                            std::size_t nCount, std::size_t* pnRead) noexcept = 0;
    // A short count without an error is the system storing fewer bytes than asked.
    virtual SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                             std::size_t nCount, std::size_t* pnWritten) noexcept = 0;
    virtual SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept = 0;
    // Releases the handle whatever the result.
    virtual SysError Close(NativeHandle hFile) noexcept = 0;

    // Starts a search of the folder strDir for names matching strPattern ("*" or "*.ext",
    // letters matched without regard to case), as far as eReach lets a link lead. Null with
    // *pError set when it cannot start.
    virtual std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir,
                                                  const std::string& strPattern, EReach eReach,
                                                  SysError* pError) = 0;

    // Where a link leads, as it says (for the user to read, never to open); empty where strPath
    // is no link, or cannot be read.
    virtual std::string LinkTarget(const std::string& /*strPath*/) const { return {}; }

    // How many operations are worth keeping in flight at once: round trips to a network share
    // overlap, and each costs descriptors. 1 for a file system that serves one at a time.
    virtual std::size_t Concurrency() const noexcept = 0;

    // What kind of failure an error code is, and the system's own words for it.
    virtual CFileException::ECause CauseOf(SysError nError) const noexcept = 0;
    virtual std::string ErrorText(SysError nError) const = 0;
};

// What an error code means, in words for the user: the system's own for its codes, ours for
// kLeadsOut, kOnlyReadable and kChangedMeanwhile.
std::string DescribeError(SysError nError);

// The file system every file object and search uses.
CFileSystem& FileSystem() noexcept;
// The one the operating system provides.
CFileSystem& NativeFileSystem() noexcept;
// Puts pFileSystem in place (null: the native one) and gives the one it replaces.
CFileSystem* SetFileSystem(CFileSystem* pFileSystem) noexcept;
