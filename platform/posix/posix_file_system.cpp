// The file system of a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "../file_system.h"
#include "../wildcard.h"

namespace {

// A descriptor owned: closed when the object goes.
class CDescriptor {
public:
    explicit CDescriptor(int fd = -1) noexcept : m_fd(fd) {}
    CDescriptor(CDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CDescriptor& operator=(CDescriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    ~CDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const noexcept { return m_fd; }
    int Release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// What FUSE lists for an entry whose number its file system does not give.
constexpr std::uint64_t kUnknownFileNumber = 0xFFFFFFFF;

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open folder lies inside the folder top (not top itself): its parents, followed
// up from the folder actually opened, reach top before the top of the tree.
bool LiesInside(int fdFolder, const struct stat& top) noexcept {
    struct stat here {};
    if (::fstat(fdFolder, &here) != 0 || SameFile(here, top)) return false;
    CDescriptor parent(::openat(fdFolder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Deeper than any real tree: something is wrong, and outside is the safe answer.
    for (int nDepth = 0; parent.Get() >= 0 && nDepth < 4096; ++nDepth) {
        struct stat up {};
        if (::fstat(parent.Get(), &up) != 0) return false;
        if (SameFile(up, top)) return true;
        if (SameFile(up, here)) return false;  // the root of the tree is its own parent
        here = up;
        parent = CDescriptor(::openat(parent.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return false;
}

// Opens a folder for listing. A folder that is not a link is an entry of the current directory
// and so inside it; a link is followed, and where it may not lead out, the folder it reached
// (not its path, which could be swapped meanwhile) must lie inside the current directory.
int OpenFolder(const std::string& strDir, EReach eReach, SysError* pError) noexcept {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    CDescriptor folder(::openat(AT_FDCWD, strDir.c_str(), kFlags | O_NOFOLLOW));
    // A link is refused as ELOOP, or with O_DIRECTORY as ENOTDIR; whatever the second opening
    // reaches is checked, so nothing need be known of the name in between.
    if (folder.Get() < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        folder = CDescriptor(::openat(AT_FDCWD, strDir.c_str(), kFlags));
        struct stat top {};
        if (folder.Get() >= 0 && eReach == EReach::inside &&
            (::stat(".", &top) != 0 || !LiesInside(folder.Get(), top))) {
            *pError = kLeadsOut;
            return -1;
        }
    }
    *pError = folder.Get() < 0 ? errno : 0;
    return folder.Release();
}

class CPosixDirSearch final : public CDirSearch {
public:
    CPosixDirSearch(DIR* pDir, std::string strPattern)
        : m_pDir(pDir), m_strPattern(std::move(strPattern)) {}
    CPosixDirSearch(const CPosixDirSearch&) = delete;
    CPosixDirSearch& operator=(const CPosixDirSearch&) = delete;
    ~CPosixDirSearch() override { ::closedir(m_pDir); }

    bool FindNextFile() noexcept override {
        // Entries come in the system's order, one at a time: nothing is collected or sorted.
        for (;;) {
            errno = 0;
            const dirent* pEntry = ::readdir(m_pDir);
            if (pEntry == nullptr) break;
            if (!MatchesWildcard(pEntry->d_name, m_strPattern)) continue;
            m_strName = pEntry->d_name;
            m_nType = pEntry->d_type;
            m_nFile = pEntry->d_ino;
            return true;
        }
        m_nError = errno;  // 0 at the end; otherwise the listing cannot be read further
        return false;
    }

    SysError GetError() const noexcept override { return m_nError; }

    const std::string& GetFileName() const noexcept override { return m_strName; }
    NativeHandle FolderHandle() const noexcept override { return ::dirfd(m_pDir); }

    SFileKey GetFileKey() noexcept override {
        if (!AskFolder()) return {};
        // A FUSE file system that keeps no numbers of its own (sshfs, as it ships) lists every
        // entry as "unknown": taken for one file, every track would wait for every other.
        if (m_nFile == kUnknownFileNumber) return {m_nDevice, m_nFolder, m_strName};
        return {m_nDevice, m_nFile, {}};
    }

    SFileKey FolderKey() noexcept override {
        return AskFolder() ? SFileKey{m_nDevice, m_nFolder, {}} : SFileKey{};
    }

    bool IsDirectory() noexcept override {
        if (m_nType == DT_DIR) return true;
        if (m_nType != DT_LNK && m_nType != DT_UNKNOWN) return false;
        // A link is what it leads to; some file systems do not tell the type at all.
        struct stat st {};
        if (::fstatat(::dirfd(m_pDir), m_strName.c_str(), &st, 0) != 0) {
            // A link into a folder we may not enter is taken for the album it names, so that
            // its listing fails aloud; a link to nothing, or to itself, names none.
            return m_nType == DT_LNK && errno == EACCES;
        }
        m_nType = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        return m_nType == DT_DIR;
    }

private:
    // The folder's device and number, asked once: every entry listed lies on that device.
    bool AskFolder() noexcept {
        if (m_nDevice == 0) {
            struct stat st {};
            if (::fstat(::dirfd(m_pDir), &st) != 0) return false;
            m_nDevice = static_cast<std::uint64_t>(st.st_dev) + 1;  // 0 means not yet asked
            m_nFolder = st.st_ino;
        }
        return true;
    }

    DIR* m_pDir;
    std::string m_strPattern;
    std::string m_strName;
    unsigned char m_nType = DT_UNKNOWN;
    std::uint64_t m_nFile = 0;
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nFolder = 0;
    SysError m_nError = 0;
};

// Some network file systems cannot lock at all, or not a file opened for reading only (NFS
// emulates these locks with record locks). Refusing every track there would make the archive
// untaggable; only a lock that somebody else holds stops an opening.
bool LockingUnsupported(int nError) noexcept {
    return nError == ENOLCK || nError == EOPNOTSUPP || nError == ENOTSUP || nError == EBADF ||
           nError == EINVAL;
}

// Why an opening for writing can fail where one for reading would not: the file, or the file
// system, may only be read.
bool OnlyReadable(int nError) noexcept {
    return nError == EACCES || nError == EPERM || nError == EROFS || nError == ETXTBSY;
}

// The file's type, mode and length as the server has them now. A share client may answer a plain
// fstat from attributes it cached when the folder was listed, a length another machine has since
// outgrown; a block written there would land on that machine's data. A forced query asks the
// server (a local file system answers as fast as fstat).
int MeasureOpened(int fd, struct stat& st) noexcept {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_NLINK, &stx) != 0)
        return errno == ENOSYS ? ::fstat(fd, &st) : -1;
    st.st_mode = static_cast<mode_t>(stx.stx_mode);
    st.st_size = static_cast<off_t>(stx.stx_size);
    st.st_nlink = stx.stx_nlink;
    return 0;
}

int OpenAt(int fdFolder, const std::string& strName, int nFlags) noexcept {
    int fd = -1;
    do fd = ::openat(fdFolder, strName.c_str(), nFlags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the regular file strName in the folder, and nothing else. What the name is is learnt
// before any opening that can act: opening a device may act on it (a tape rewinds, a serial line
// raises DTR, a watchdog arms), and a FIFO or socket is no track either. A path handle opens
// nothing; the file it names is then opened through it, so nothing can be swapped in between.
// O_NOFOLLOW on the path handle: a link named like a track is refused, never followed.
int OpenRegular(int fdFolder, const std::string& strName, int nFlags) noexcept {
    const CDescriptor path(OpenAt(fdFolder, strName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (path.Get() < 0 || ::fstat(path.Get(), &seen) != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
        errno = S_ISDIR(seen.st_mode) ? EISDIR : S_ISLNK(seen.st_mode) ? ELOOP : ENODEV;
        return -1;
    }
    const std::string strThrough = "/proc/self/fd/" + std::to_string(path.Get());
    int fd = -1;
    do fd = ::open(strThrough.c_str(), nFlags);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ENOENT) return fd;
    // No /proc: opened by its name again, and kept only if it is the very file looked at.
    fd = OpenAt(fdFolder, strName, nFlags | O_NOFOLLOW);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !SameFile(opened, seen))) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// The most a run may keep in flight, where the limit of open files allows it: a share rewards
// more round trips at once up to its own limit (128 and more, measured with the benchmark's
// slow file system); the run widens only as far as that still pays.
constexpr std::size_t kMaxInFlight = 256;
// Descriptors the process keeps for itself (standard streams, the root's listing, a front
// end's own); each operation in flight may hold a track and its album folder.
constexpr rlim_t kReservedDescriptors = 12;

class CPosixFileSystem final : public CFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        // Through the album's own handle the name is its last component only.
        const int fdFolder = hFolder == kNoHandle ? AT_FDCWD : static_cast<int>(hFolder);
        const std::string strName =
            hFolder == kNoHandle ? strPath : strPath.substr(strPath.rfind('/') + 1);
        // Never O_CREAT or O_TRUNC; O_NONBLOCK and O_NOCTTY besides, should anything but a
        // regular file get this far.
        constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int nAccess = eAccess == EAccess::read    ? O_RDONLY
                      : eAccess == EAccess::write ? O_WRONLY
                                                  : O_RDWR;
        int fd = OpenRegular(fdFolder, strName, nAccess | kFlags);
        if (fd < 0 && eAccess == EAccess::update && OnlyReadable(errno)) {
            nAccess = O_RDONLY;
            fd = OpenRegular(fdFolder, strName, nAccess | kFlags);
        }
        if (fd < 0) return errno;
        // Sharing is denied by an exclusive lock, taken without waiting; the length is measured
        // only once the lock is held, so no other copy of the program can change it unseen.
        struct stat st {};
        SysError nError = 0;
        if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && !LockingUnsupported(errno)) ||
            MeasureOpened(fd, st) != 0)
            nError = errno;
        else if (!S_ISREG(st.st_mode))
            nError = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        // Read-only for everyone, root too, as on Windows.
        const bool bWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
        if (nError == 0 && eAccess == EAccess::write && !bWriteBits) nError = EACCES;
        if (nError != 0) {
            ::close(fd);
            return nError;
        }
        pOpened->hFile = fd;
        pOpened->nLength = static_cast<std::uint64_t>(st.st_size);
        pOpened->bWritable = nAccess != O_RDONLY && bWriteBits;
        pOpened->nLinks = static_cast<std::uint32_t>(st.st_nlink);
        return 0;
    }

    std::size_t Concurrency() const noexcept override {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return kMaxInFlight;
        if (limit.rlim_cur <= kReservedDescriptors + 2) return 1;
        return std::min<std::size_t>(kMaxInFlight, (limit.rlim_cur - kReservedDescriptors) / 2);
    }

    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        // One read: a regular file gives fewer bytes than asked only at its end, and asking
        // again there would be one more round trip to a share for nothing.
        ssize_t n = -1;
        do n = ::pread(static_cast<int>(hFile), pBuffer, nCount, static_cast<off_t>(nPosition));
        while (n < 0 && errno == EINTR);
        *pnRead = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n < 0 ? errno : 0;
    }

    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        *pnWritten = 0;
        ssize_t n = -1;
        do n = ::pwrite(static_cast<int>(hFile), pBuffer, nCount, static_cast<off_t>(nPosition));
        while (n < 0 && errno == EINTR);
        if (n < 0) return errno;
        *pnWritten = static_cast<std::size_t>(n);
        return 0;
    }

    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        int r = -1;
        do r = ::ftruncate(static_cast<int>(hFile), static_cast<off_t>(nLength));
        while (r != 0 && errno == EINTR);
        return r == 0 ? 0 : errno;
    }

    SysError Close(NativeHandle hFile) noexcept override {
        // On Linux the descriptor is gone even when close reports EINTR: never retry it.
        if (::close(static_cast<int>(hFile)) == 0 || errno == EINTR) return 0;
        return errno;
    }

    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        CDescriptor folder(OpenFolder(strDir, eReach, pError));
        if (folder.Get() < 0) return nullptr;
        DIR* pDir = ::fdopendir(folder.Get());
        if (pDir == nullptr) {
            *pError = errno;
            return nullptr;
        }
        folder.Release();  // the listing owns it now
        return std::make_unique<CPosixDirSearch>(pDir, strPattern);
    }

    CFileException::ECause CauseOf(SysError nError) const noexcept override {
        switch (nError) {
            case ENOSPC:
            case EFBIG:
            case EDQUOT:
                return CFileException::ECause::diskFull;
            case EIO:
                return CFileException::ECause::hardIO;
            case EACCES:
            case EPERM:
            case EROFS:
                return CFileException::ECause::accessDenied;
            case ESPIPE:
            case EOVERFLOW:
            case EINVAL:
                return CFileException::ECause::badSeek;
            default:
                return CFileException::ECause::generic;
        }
    }

    std::string ErrorText(SysError nError) const override {
        // A track is never opened non-blocking: this is a lock that another program holds,
        // which the system's words ("resource temporarily unavailable") do not tell a user.
        if (nError == EWOULDBLOCK) return "another program is using it";
        return std::strerror(nError);
    }

    std::string LinkTarget(const std::string& strPath) const override {
        std::string strTarget(4096, '\0');
        const ssize_t n = ::readlink(strPath.c_str(), strTarget.data(), strTarget.size());
        strTarget.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return strTarget;
    }
};

}  // namespace

CFileSystem& NativeFileSystem() noexcept {
    static CPosixFileSystem s_fileSystem;
    return s_fileSystem;
}
