#include "plain_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
constexpr int kFileFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr std::size_t kBlockSize = 128;

using Folder = std::shared_ptr<DIR>;

// The benchmark's archives hold no links, so the engine's second opening of an album folder
// that is one never happens here.
Folder OpenFolder(const char* pszName) {
    const int fd = ::openat(AT_FDCWD, pszName, kFolderFlags);
    if (fd < 0) return nullptr;
    DIR* pDir = ::fdopendir(fd);
    if (pDir == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return {pDir, &::closedir};
}

bool EndsInMp3(const char* pszName) {
    const std::size_t n = std::strlen(pszName);
    return n >= 4 && ::strcasecmp(pszName + n - 4, ".mp3") == 0;
}

bool IsDirectory(DIR* pFolder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(::dirfd(pFolder), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool OnlyReadable(int nError) {
    return nError == EACCES || nError == EPERM || nError == EROFS || nError == ETXTBSY;
}

bool LockingUnsupported(int nError) {
    return nError == ENOLCK || nError == EOPNOTSUPP || nError == EBADF || nError == EINVAL;
}

// A path handle first, its type checked, the file opened through it.
int OpenRegular(int fdAlbum, const std::string& strName, int nAccess) {
    const int fdPath = ::openat(fdAlbum, strName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fdPath < 0) return -1;
    struct stat seen {};
    int fd = -1;
    if (::fstat(fdPath, &seen) == 0 && S_ISREG(seen.st_mode))
        fd = ::open(("/proc/self/fd/" + std::to_string(fdPath)).c_str(), nAccess | kFileFlags);
    const int nError = errno;
    ::close(fdPath);
    errno = nError;
    return fd;
}

void VisitTrack(int fdAlbum, const std::string& strName) {
    bool bWritable = true;
    int fd = OpenRegular(fdAlbum, strName, O_RDWR);
    if (fd < 0 && OnlyReadable(errno)) {
        bWritable = false;
        fd = OpenRegular(fdAlbum, strName, O_RDONLY);
    }
    if (fd < 0) return;
    struct statx stx {};
    if ((::flock(fd, LOCK_EX | LOCK_NB) == 0 || LockingUnsupported(errno)) &&
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
                STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_NLINK, &stx) == 0 &&
        S_ISREG(stx.stx_mode) && stx.stx_size >= kBlockSize) {
        const auto nLength = static_cast<off_t>(stx.stx_size);
        char tail[kBlockSize + 1];
        // One read of the tail and a byte past it, as the program makes it.
        const ssize_t n = ::pread(fd, tail, sizeof tail, nLength - static_cast<off_t>(kBlockSize));
        const std::size_t nRead = n > 0 ? static_cast<std::size_t>(n) : 0;
        const bool bWriteBits = (stx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
        if (nRead == kBlockSize && std::memcmp(tail, "TAG", 3) != 0 && bWritable && bWriteBits) {
            char block[kBlockSize] = {'T', 'A', 'G'};
            block[kBlockSize - 1] = '\xFF';
            ::pwrite(fd, block, sizeof block, nLength);
        }
    }
    ::close(fd);
}

std::vector<std::string> AlbumFolders() {
    std::vector<std::string> albums;
    const Folder root = OpenFolder(".");
    if (!root) return albums;
    while (const dirent* pEntry = ::readdir(root.get()))
        if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0 &&
            IsDirectory(root.get(), *pEntry))
            albums.emplace_back(pEntry->d_name);
    return albums;
}

struct STrackWork {
    Folder album;  // open until its last track is done
    std::string strName;
};

std::vector<STrackWork> ListAlbum(const std::string& strAlbum) {
    std::vector<STrackWork> tracks;
    const Folder album = OpenFolder(strAlbum.c_str());
    // The engine asks each album folder's identity once.
    struct stat st {};
    if (!album || ::fstat(::dirfd(album.get()), &st) != 0) return tracks;
    while (const dirent* pEntry = ::readdir(album.get()))
        if (EndsInMp3(pEntry->d_name)) tracks.push_back({album, pEntry->d_name});
    return tracks;
}

// What is left to do, shared by the threads: tracks listed and not yet visited, and album
// folders not yet listed. A thread takes a track where there is one, else lists the next album.
class CSharedWork {
public:
    explicit CSharedWork(std::vector<std::string> albums) : m_albums(std::move(albums)) {}

    // Works until nothing is left; gives the tracks this thread visited.
    std::size_t Run() {
        std::size_t nVisited = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] {
                return !m_tracks.empty() || m_nNextAlbum < m_albums.size() || m_nListing == 0;
            });
            if (!m_tracks.empty()) {
                STrackWork track = std::move(m_tracks.front());
                m_tracks.pop_front();
                lock.unlock();
                VisitTrack(::dirfd(track.album.get()), track.strName);
                track.album.reset();  // the album's last track closes it, outside the lock
                ++nVisited;
                lock.lock();
            } else if (m_nNextAlbum < m_albums.size()) {
                const std::string& strAlbum = m_albums[m_nNextAlbum++];
                ++m_nListing;
                lock.unlock();
                std::vector<STrackWork> listed = ListAlbum(strAlbum);
                lock.lock();
                --m_nListing;
                for (STrackWork& track : listed) m_tracks.push_back(std::move(track));
                m_wake.notify_all();
            } else {
                return nVisited;
            }
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    const std::vector<std::string> m_albums;
    std::size_t m_nNextAlbum = 0;
    std::size_t m_nListing = 0;  // albums being listed: their tracks are still to come
    std::deque<STrackWork> m_tracks;
};

}  // namespace

std::size_t PlainLoop(std::size_t nWidth) {
    CSharedWork work(AlbumFolders());
    if (nWidth <= 1) return work.Run();
    std::atomic<std::size_t> nVisited{0};
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < nWidth; ++i)
            threads.emplace_back([&] { nVisited += work.Run(); });
    }
    return nVisited;
}
