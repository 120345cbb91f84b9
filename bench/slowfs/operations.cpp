// The requests slowfs serves. Each waits one round trip before it is served, unless the client's
// own attribute cache answers it; the work itself is done on the backing folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "slowfs.h"

namespace {

// What readdir gives for d_ino when a FUSE file system does not say (the kernel passes it on).
constexpr ino_t kUnknownIno = 0xffffffff;
// The kernel's own attribute and entry cache where the client has a cache of its own (libfuse's
// default for a file system that names no other); none at all without one.
constexpr double kClientKernelTimeout = 1.0;

// Opening this link reaches the file an O_PATH descriptor refers to without resolving its name
// again.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// One request being served.
class CRequest {
public:
    // Every handler takes the request's userdata to be the SSlowfs.
    CRequest(fuse_req_t req, EOp op)
        : m_req(req), m_fs(*static_cast<SSlowfs*>(fuse_req_userdata(req))), m_op(op) {}

    SSlowfs& Fs() const noexcept { return m_fs; }
    // Null when m_fs.m_cache holds no cache, which every cache step below checks.
    CAttrCache* Cache() const noexcept { return m_fs.m_cache ? &*m_fs.m_cache : nullptr; }
    fuse_req_t Req() const noexcept { return m_req; }

    // One round trip, then the request is served.
    void Serve() const {
        m_fs.m_counters.Served(m_op);
        const long nDelay = m_fs.m_options.m_nDelayMicros;
        if (nDelay <= 0) return;
        // Splits microseconds into seconds and nanoseconds: 1500000 becomes {1, 500000000}.
        timespec ts{nDelay / 1000000, (nDelay % 1000000) * 1000};
        // clock_nanosleep returns the error number instead of setting errno, and writes the time
        // left back into ts, so a sleep broken by a signal resumes for only the rest.
        while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
        }
    }
    // Answered from the client's cache: no round trip.
    void ServeFromCache() const {
        m_fs.m_counters.Served(m_op);
        m_fs.m_counters.Cached();
    }

    void ReplyErr(int nErr) const {
        // 0 is the success reply and is not counted as a failure.
        if (nErr != 0) m_fs.m_counters.Failed(m_op);
        fuse_reply_err(m_req, nErr);
    }
    void ReplyErrno() const { ReplyErr(errno); }
    // This reads errno, so it must follow the failing call with nothing in between.
    void ReplyDone(bool bOk) const { ReplyErr(bOk ? 0 : errno); }

    // The attributes as the kernel is to see them.
    struct stat Shown(struct stat st, fuse_ino_t id) const {
        // With made-up inode numbers the node id stands as st_ino.
        if (m_fs.m_options.m_bUnknownIno) st.st_ino = id;
        return st;
    }
    // A timeout of 0 makes the kernel ask again every time, so each look-up and getattr reaches
    // slowfs.
    double KernelTimeout() const { return m_fs.m_cache ? kClientKernelTimeout : 0.0; }
    void ReplyAttr(const struct stat& st, fuse_ino_t id) const {
        const struct stat shown = Shown(st, id);
        fuse_reply_attr(m_req, &shown, KernelTimeout());
    }
    fuse_entry_param Entry(const struct stat& st, fuse_ino_t id) const {
        fuse_entry_param e{};
        e.ino = id;
        e.attr = Shown(st, id);
        e.attr_timeout = KernelTimeout();
        e.entry_timeout = KernelTimeout();
        return e;
    }
    // Files opened are read and written through the page cache only where the client has one.
    void SetOpenFlags(fuse_file_info* fi) const {
        // direct_io bypasses the kernel's page cache, so each read and write becomes a request
        // here.
        fi->direct_io = m_fs.m_cache ? 0 : 1;
        fi->keep_cache = 0;
    }

private:
    fuse_req_t m_req;
    SSlowfs& m_fs;
    EOp m_op;
};

FdRef FdOf(const CRequest& r, fuse_ino_t id) { return r.Fs().m_nodes.Fd(id); }

int HandleFd(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

bool StatFd(int fd, struct stat& st) {
    // AT_EMPTY_PATH stats the O_PATH descriptor itself, and a symlink is stated as the link.
    return ::fstatat(fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0;
}

// Looks name up in parent on the backing folder and enters it; gives 0 or the error.
int EnterName(const CRequest& r, fuse_ino_t parent, const char* pszName, fuse_ino_t& id,
              struct stat& st) {
    const FdRef pParent = FdOf(r, parent);
    if (!pParent) return ESTALE;
    // With O_PATH, O_NOFOLLOW opens a symlink itself, so a link gets a node of its own.
    CFd fd(::openat(pParent->Get(), pszName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // errno is still that of openat or fstatat here.
    if (fd.Get() < 0 || !StatFd(fd.Get(), st)) return errno;
    // The look-up counted here is the one the caller's entry reply hands to the kernel.
    id = r.Fs().m_nodes.Enter(parent, pszName, std::move(fd), st);
    return 0;
}

// After a name was made through us: the client forgets what it knew of it and its folder, then
// asks for its attributes afresh.
void EnteredAnew(const CRequest& r, fuse_ino_t parent, const char* pszName, const struct stat& st) {
    CAttrCache* pCache = r.Cache();
    if (pCache == nullptr) return;
    const std::string strPath = r.Fs().m_nodes.PathOf(parent, pszName);
    pCache->DropWithFolder(strPath);
    // The generation is read after the drop and passed to Put with the fresh attributes.
    pCache->Put(strPath, st, pCache->Generation());
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* pszName) {
    const CRequest r(req, EOp::Lookup);
    CAttrCache* pCache = r.Cache();
    std::string strPath;
    struct stat cached {};
    bool bCached = false;
    std::uint64_t nGeneration = 0;
    if (pCache != nullptr) {
        // The path is built before the round trip; the cache is keyed by path, not by node id.
        strPath = r.Fs().m_nodes.PathOf(parent, pszName);
        bCached = pCache->Get(strPath, cached);
        nGeneration = pCache->Generation();
    }
    // A cache hit still counts as served but skips the delay.
    if (bCached)
        r.ServeFromCache();
    else
        r.Serve();
    fuse_ino_t id = 0;
    struct stat st {};
    // Even a cache hit enters the name on the backing folder, because the kernel needs a node id
    // and a counted look-up. A name the backing folder lost fails with the backing error.
    if (const int nErr = EnterName(r, parent, pszName, id, st); nErr != 0) return r.ReplyErr(nErr);
    if (pCache != nullptr && !bCached) pCache->Put(strPath, st, nGeneration);
    // On a hit the kernel sees the cached attributes, even if the backing file has changed since.
    const fuse_entry_param e = r.Entry(bCached ? cached : st, id);
    fuse_reply_entry(req, &e);
}

void Forget(fuse_req_t req, fuse_ino_t id, std::uint64_t nLookups) {
    // One-way: the kernel never waits for it, so it costs no round trip.
    auto& fs = *static_cast<SSlowfs*>(fuse_req_userdata(req));
    fs.m_counters.Served(EOp::Forget);
    fs.m_nodes.Forget(id, nLookups);
    // Forget takes no reply; fuse_reply_none only ends the request.
    fuse_reply_none(req);
}

void ForgetMulti(fuse_req_t req, std::size_t nCount, fuse_forget_data* pForgets) {
    auto& fs = *static_cast<SSlowfs*>(fuse_req_userdata(req));
    // A batch counts as one served Forget, whatever nCount is.
    fs.m_counters.Served(EOp::Forget);
    for (std::size_t i = 0; i < nCount; ++i)
        fs.m_nodes.Forget(pForgets[i].ino, pForgets[i].nlookup);
    fuse_reply_none(req);
}

void Getattr(fuse_req_t req, fuse_ino_t id, fuse_file_info* /*fi*/) {
    const CRequest r(req, EOp::Getattr);
    CAttrCache* pCache = r.Cache();
    struct stat st {};
    // The client answers by path from its cache, for an open file (fstat) too.
    std::string strPath;
    std::uint64_t nGeneration = 0;
    if (pCache != nullptr) {
        strPath = r.Fs().m_nodes.PathOf(id);
        if (pCache->Get(strPath, st)) {
            r.ServeFromCache();
            return r.ReplyAttr(st, id);
        }
        nGeneration = pCache->Generation();
    }
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    // ESTALE for an id the table no longer holds.
    if (!pFd) return r.ReplyErr(ESTALE);
    if (!StatFd(pFd->Get(), st)) return r.ReplyErrno();
    // The generation read before the round trip goes to Put with the result.
    if (pCache != nullptr) pCache->Put(strPath, st, nGeneration);
    r.ReplyAttr(st, id);
}

// Applies mode, owner, size, then times, and stops at the first failure, returning that step's
// errno. Earlier steps stay applied. Given a file handle it uses that descriptor; otherwise it
// goes through the /proc link.
int ChangeAttributes(int fdPath, const struct stat* pAttr, int nValid, const fuse_file_info* fi) {
    const std::string strPath = ProcPath(fdPath);
    int n = 0;
    if ((nValid & FUSE_SET_ATTR_MODE) != 0)
        n = fi != nullptr ? ::fchmod(HandleFd(fi), pAttr->st_mode)
                          : ::chmod(strPath.c_str(), pAttr->st_mode);
    if (n == 0 && (nValid & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)) != 0)
        n = ::fchownat(fdPath, "", (nValid & FUSE_SET_ATTR_UID) != 0 ? pAttr->st_uid : -1,
                       (nValid & FUSE_SET_ATTR_GID) != 0 ? pAttr->st_gid : -1,
                       AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    if (n == 0 && (nValid & FUSE_SET_ATTR_SIZE) != 0)
        n = fi != nullptr ? ::ftruncate(HandleFd(fi), pAttr->st_size)
                          : ::truncate(strPath.c_str(), pAttr->st_size);
    if (n == 0 && (nValid & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME)) != 0) {
        // UTIME_OMIT leaves a time alone: with only MTIME_NOW set, the access time stays and the
        // modification time becomes now.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if ((nValid & FUSE_SET_ATTR_ATIME_NOW) != 0)
            times[0].tv_nsec = UTIME_NOW;
        else if ((nValid & FUSE_SET_ATTR_ATIME) != 0)
            times[0] = pAttr->st_atim;
        if ((nValid & FUSE_SET_ATTR_MTIME_NOW) != 0)
            times[1].tv_nsec = UTIME_NOW;
        else if ((nValid & FUSE_SET_ATTR_MTIME) != 0)
            times[1] = pAttr->st_mtim;
        n = fi != nullptr ? ::futimens(HandleFd(fi), times)
                          : ::utimensat(AT_FDCWD, strPath.c_str(), times, 0);
    }
    return n == 0 ? 0 : errno;
}

void Setattr(fuse_req_t req, fuse_ino_t id, struct stat* pAttr, int nValid, fuse_file_info* fi) {
    const CRequest r(req, EOp::Setattr);
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    CAttrCache* pCache = r.Cache();
    const std::string strPath = pCache != nullptr ? r.Fs().m_nodes.PathOf(id) : std::string();
    const int nErr = ChangeAttributes(pFd->Get(), pAttr, nValid, fi);
    // The cache entry is dropped even on failure, since an earlier step may already have changed
    // the file.
    if (pCache != nullptr) pCache->Drop(strPath);
    if (nErr != 0) return r.ReplyErr(nErr);
    // Read after the drop, so the fresh attributes are put under the current generation.
    const std::uint64_t nGeneration = pCache != nullptr ? pCache->Generation() : 0;
    struct stat st {};
    if (!StatFd(pFd->Get(), st)) return r.ReplyErrno();
    if (pCache != nullptr) pCache->Put(strPath, st, nGeneration);
    r.ReplyAttr(st, id);
}

void Readlink(fuse_req_t req, fuse_ino_t id) {
    const CRequest r(req, EOp::Readlink);
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    // readlinkat adds no terminator, and a result filling the whole buffer may be cut short, so
    // one byte more than PATH_MAX is allowed and a full buffer becomes ENAMETOOLONG.
    std::string strTarget(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlinkat(pFd->Get(), "", strTarget.data(), strTarget.size());
    if (n < 0) return r.ReplyErrno();
    if (static_cast<std::size_t>(n) >= strTarget.size()) return r.ReplyErr(ENAMETOOLONG);
    strTarget.resize(static_cast<std::size_t>(n));
    fuse_reply_readlink(req, strTarget.c_str());
}

void Mkdir(fuse_req_t req, fuse_ino_t parent, const char* pszName, mode_t mode) {
    const CRequest r(req, EOp::Mkdir);
    r.Serve();
    const FdRef pParent = FdOf(r, parent);
    if (!pParent) return r.ReplyErr(ESTALE);
    if (::mkdirat(pParent->Get(), pszName, mode) != 0) return r.ReplyErrno();
    fuse_ino_t id = 0;
    struct stat st {};
    if (const int nErr = EnterName(r, parent, pszName, id, st); nErr != 0) return r.ReplyErr(nErr);
    EnteredAnew(r, parent, pszName, st);
    const fuse_entry_param e = r.Entry(st, id);
    fuse_reply_entry(req, &e);
}

void RemoveName(fuse_req_t req, fuse_ino_t parent, const char* pszName, EOp op) {
    const CRequest r(req, op);
    r.Serve();
    const FdRef pParent = FdOf(r, parent);
    if (!pParent) return r.ReplyErr(ESTALE);
    const bool bOk = ::unlinkat(pParent->Get(), pszName, op == EOp::Rmdir ? AT_REMOVEDIR : 0) == 0;
    // errno is saved before the cache and node-table calls, which could change it.
    const int nErr = bOk ? 0 : errno;
    if (bOk) {
        if (CAttrCache* pCache = r.Cache())
            pCache->DropWithFolder(r.Fs().m_nodes.PathOf(parent, pszName));
        r.Fs().m_nodes.Removed(parent, pszName);
    }
    r.ReplyErr(nErr);
}

void Unlink(fuse_req_t req, fuse_ino_t parent, const char* pszName) {
    RemoveName(req, parent, pszName, EOp::Unlink);
}

void Rmdir(fuse_req_t req, fuse_ino_t parent, const char* pszName) {
    RemoveName(req, parent, pszName, EOp::Rmdir);
}

void Rename(fuse_req_t req, fuse_ino_t parent, const char* pszName, fuse_ino_t newParent,
            const char* pszNewName, unsigned int nFlags) {
    const CRequest r(req, EOp::Rename);
    r.Serve();
    const FdRef pFrom = FdOf(r, parent);
    const FdRef pTo = FdOf(r, newParent);
    if (!pFrom || !pTo) return r.ReplyErr(ESTALE);
    // nFlags (such as RENAME_NOREPLACE or RENAME_EXCHANGE) go to renameat2 as given.
    if (::renameat2(pFrom->Get(), pszName, pTo->Get(), pszNewName, nFlags) != 0)
        return r.ReplyErrno();
    // Both cache paths are taken before the node table moves the node. Reparenting there may
    // release the old folder's node, after which PathOf(parent, ...) could no longer reach the
    // full path.
    if (CAttrCache* pCache = r.Cache())
        pCache->Renamed(r.Fs().m_nodes.PathOf(parent, pszName),
                        r.Fs().m_nodes.PathOf(newParent, pszNewName));
    r.Fs().m_nodes.Renamed(parent, pszName, newParent, pszNewName);
    r.ReplyErr(0);
}

// The client asks for the file's attributes beside every open, and keeps the answer.
void KeepOpenedAttributes(const CRequest& r, fuse_ino_t id, int fd, std::uint64_t nGeneration) {
    CAttrCache* pCache = r.Cache();
    struct stat st {};
    if (pCache != nullptr && ::fstat(fd, &st) == 0)
        pCache->Put(r.Fs().m_nodes.PathOf(id), st, nGeneration);
}

void Open(fuse_req_t req, fuse_ino_t id, fuse_file_info* fi) {
    const CRequest r(req, EOp::Open);
    // The generation is read before the round trip, and KeepOpenedAttributes passes it to Put.
    const std::uint64_t nGeneration = r.Cache() != nullptr ? r.Cache()->Generation() : 0;
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    // The /proc entry is itself a symlink, so O_NOFOLLOW would fail with ELOOP and is dropped. The
    // client's other flags go through.
    CFd fd(::open(ProcPath(pFd->Get()).c_str(), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC));
    if (fd.Get() < 0) return r.ReplyErrno();
    KeepOpenedAttributes(r, id, fd.Get(), nGeneration);
    // The open descriptor is the file handle that Read, Write, Flush, Fsync, Flock and Release
    // use.
    fi->fh = static_cast<std::uint64_t>(fd.Get());
    r.SetOpenFlags(fi);
    // An opener that was interrupted meanwhile leaves the descriptor to us.
    if (fuse_reply_open(req, fi) == 0) fd.Release();
}

void Create(fuse_req_t req, fuse_ino_t parent, const char* pszName, mode_t mode,
            fuse_file_info* fi) {
    const CRequest r(req, EOp::Create);
    r.Serve();
    const FdRef pParent = FdOf(r, parent);
    if (!pParent) return r.ReplyErr(ESTALE);
    // The client's flags plus O_CREAT, without O_NOFOLLOW; mode applies only if the file is made.
    CFd fd(::openat(pParent->Get(), pszName, (fi->flags | O_CREAT) & ~O_NOFOLLOW, mode));
    if (fd.Get() < 0) return r.ReplyErrno();
    fuse_ino_t id = 0;
    struct stat st {};
    // A separate O_PATH look-up gives the node and attributes; the descriptor opened above becomes
    // the handle.
    if (const int nErr = EnterName(r, parent, pszName, id, st); nErr != 0) return r.ReplyErr(nErr);
    EnteredAnew(r, parent, pszName, st);
    const fuse_entry_param e = r.Entry(st, id);
    fi->fh = static_cast<std::uint64_t>(fd.Get());
    r.SetOpenFlags(fi);
    if (fuse_reply_create(req, &e, fi) == 0) fd.Release();
}

void Read(fuse_req_t req, fuse_ino_t /*id*/, std::size_t nSize, off_t nOffset, fuse_file_info* fi) {
    const CRequest r(req, EOp::Read);
    r.Serve();
    // A short read replies with fewer bytes, and end of file with none.
    std::vector<char> buffer(nSize);
    const ssize_t n = ::pread(HandleFd(fi), buffer.data(), nSize, nOffset);
    if (n < 0) return r.ReplyErrno();
    fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(n));
}

void Write(fuse_req_t req, fuse_ino_t id, const char* pData, std::size_t nSize, off_t nOffset,
           fuse_file_info* fi) {
    const CRequest r(req, EOp::Write);
    r.Serve();
    // The write lands at nOffset through the handle.
    const ssize_t n = ::pwrite(HandleFd(fi), pData, nSize, nOffset);
    const int nErr = n < 0 ? errno : 0;
    // What the client knew of the file is out of date now, whatever came of it.
    if (CAttrCache* pCache = r.Cache()) pCache->Written(r.Fs().m_nodes.PathOf(id));
    if (n < 0) return r.ReplyErr(nErr);
    fuse_reply_write(req, static_cast<std::size_t>(n));
}

void Flush(fuse_req_t req, fuse_ino_t /*id*/, fuse_file_info* fi) {
    const CRequest r(req, EOp::Flush);
    r.Serve();
    // As close() of one of several descriptors: reports errors, lets POSIX locks go.
    const int fd = ::dup(HandleFd(fi));
    if (fd < 0) return r.ReplyErrno();
    // Closing the duplicate reports deferred write errors while the handle stays open.
    r.ReplyDone(::close(fd) == 0);
}

void Release(fuse_req_t req, fuse_ino_t /*id*/, fuse_file_info* fi) {
    const CRequest r(req, EOp::Release);
    r.Serve();
    // Lets a lock taken through Flock go with it.
    const CFd fd(HandleFd(fi));
    r.ReplyErr(0);
}

void Fsync(fuse_req_t req, fuse_ino_t /*id*/, int nDataSync, fuse_file_info* fi) {
    const CRequest r(req, EOp::Fsync);
    r.Serve();
    // nDataSync chooses fdatasync over fsync.
    r.ReplyDone((nDataSync != 0 ? ::fdatasync(HandleFd(fi)) : ::fsync(HandleFd(fi))) == 0);
}

void Flock(fuse_req_t req, fuse_ino_t /*id*/, fuse_file_info* fi, int nOp) {
    const CRequest r(req, EOp::Flock);
    r.Serve();
    // nOp (LOCK_SH, LOCK_EX, LOCK_UN, optionally LOCK_NB) goes through unchanged.
    r.ReplyDone(::flock(HandleFd(fi), nOp) == 0);
}

// An open folder: its stream, and the entry read but not yet handed out.
struct SFolder {
    DIR* m_pDir = nullptr;
    // An entry that did not fit the last reply, handed out first next time.
    dirent* m_pPending = nullptr;
    // Where the next reply starts: the d_off of the last entry handed out, 0 at the start.
    off_t m_nOffset = 0;
    std::string m_strPath;  // for the client's cache of the entries' attributes

    SFolder() = default;
    SFolder(const SFolder&) = delete;
    SFolder& operator=(const SFolder&) = delete;
    ~SFolder() {
        // closedir also closes the descriptor fdopendir took over.
        if (m_pDir != nullptr) ::closedir(m_pDir);
    }
};

SFolder& FolderOf(const fuse_file_info* fi) {
    // libfuse hands our handle back as the integer we gave it in Opendir.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return *reinterpret_cast<SFolder*>(static_cast<std::uintptr_t>(fi->fh));
}

void Opendir(fuse_req_t req, fuse_ino_t id, fuse_file_info* fi) {
    const CRequest r(req, EOp::Opendir);
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    auto pFolder = std::make_unique<SFolder>();
    // An O_PATH descriptor cannot be listed, so "." is opened through it to get one that can.
    CFd fd(::openat(pFd->Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) return r.ReplyErrno();
    pFolder->m_pDir = ::fdopendir(fd.Get());
    if (pFolder->m_pDir == nullptr) return r.ReplyErrno();
    // fdopendir owns the descriptor only once it succeeds, so it is released from the CFd just
    // then.
    fd.Release();
    if (r.Cache() != nullptr) pFolder->m_strPath = r.Fs().m_nodes.PathOf(id);
    // The folder's address is the handle, turned back into the folder by FolderOf.
    fi->fh = reinterpret_cast<std::uintptr_t>(pFolder.get());
    // The kernel holds the folder now, until Releasedir.
    if (fuse_reply_open(req, fi) == 0) static_cast<void>(pFolder.release());
}

bool IsDots(const char* pszName) {
    // True only for "." and "..".
    return pszName[0] == '.' && (pszName[1] == '\0' || (pszName[1] == '.' && pszName[2] == '\0'));
}

void Readdir(fuse_req_t req, fuse_ino_t /*id*/, std::size_t nSize, off_t nOffset,
             fuse_file_info* fi) {
    const CRequest r(req, EOp::Readdir);
    CAttrCache* pCache = r.Cache();
    const std::uint64_t nGeneration = pCache != nullptr ? pCache->Generation() : 0;
    r.Serve();
    SFolder& folder = FolderOf(fi);
    // The kernel starts at an offset other than where the last reply stopped (a rewind or seek).
    // The stream moves to that offset, which came from an earlier d_off, and any pending entry is
    // dropped. A fresh folder at 0 needs no seek.
    if (nOffset != folder.m_nOffset) {
        ::seekdir(folder.m_pDir, nOffset);
        folder.m_pPending = nullptr;
        folder.m_nOffset = nOffset;
    }
    std::vector<char> buffer(nSize);
    std::size_t nUsed = 0;
    for (;;) {
        if (folder.m_pPending == nullptr) {
            // readdir returns null both at the end and on error; only errno tells them apart.
            errno = 0;
            folder.m_pPending = ::readdir(folder.m_pDir);
            if (folder.m_pPending == nullptr) {
                // An error is reported only when nothing was gathered; otherwise the entries so
                // far are sent.
                if (errno != 0 && nUsed == 0) return r.ReplyErrno();
                break;
            }
        }
        const dirent& entry = *folder.m_pPending;
        struct stat st {};
        // fuse_add_direntry uses only the inode number and the file type bits of st.
        st.st_ino = r.Fs().m_options.m_bUnknownIno ? kUnknownIno : entry.d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry.d_type));
        // This returns the space the entry needs and writes nothing when it does not fit, which
        // the next line checks.
        const std::size_t nLength = fuse_add_direntry(req, buffer.data() + nUsed, nSize - nUsed,
                                                      entry.d_name, &st, entry.d_off);
        if (nLength > nSize - nUsed) break;  // kept for the next request
        // The listing brings each entry's attributes, which the client keeps.
        struct stat attributes {};
        // "." and ".." are skipped, since appending them to the folder's path names no real file.
        // Under the root, "x" is put as "/x".
        if (pCache != nullptr && !IsDots(entry.d_name) &&
            ::fstatat(::dirfd(folder.m_pDir), entry.d_name, &attributes, AT_SYMLINK_NOFOLLOW) == 0)
            pCache->Put((folder.m_strPath == "/" ? "" : folder.m_strPath) + "/" + entry.d_name,
                        attributes, nGeneration);
        nUsed += nLength;
        // The entry's d_off is where the listing resumes after it.
        folder.m_nOffset = entry.d_off;
        folder.m_pPending = nullptr;
    }
    fuse_reply_buf(req, buffer.data(), nUsed);
}

void Releasedir(fuse_req_t req, fuse_ino_t /*id*/, fuse_file_info* fi) {
    const CRequest r(req, EOp::Releasedir);
    r.Serve();
    // Taking the folder back into a unique_ptr deletes it on return, closing its stream.
    const std::unique_ptr<SFolder> pFolder(&FolderOf(fi));
    r.ReplyErr(0);
}

void Fsyncdir(fuse_req_t req, fuse_ino_t /*id*/, int nDataSync, fuse_file_info* fi) {
    const CRequest r(req, EOp::Fsyncdir);
    r.Serve();
    // The stream's own descriptor is synced.
    const int fd = ::dirfd(FolderOf(fi).m_pDir);
    r.ReplyDone((nDataSync != 0 ? ::fdatasync(fd) : ::fsync(fd)) == 0);
}

void Statfs(fuse_req_t req, fuse_ino_t id) {
    const CRequest r(req, EOp::Statfs);
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    struct statvfs sv {};
    if (::fstatvfs(pFd->Get(), &sv) != 0) return r.ReplyErrno();
    fuse_reply_statfs(req, &sv);
}

void Access(fuse_req_t req, fuse_ino_t id, int nMask) {
    const CRequest r(req, EOp::Access);
    r.Serve();
    const FdRef pFd = FdOf(r, id);
    if (!pFd) return r.ReplyErr(ESTALE);
    // access checks this process's real user and group ids, not the caller's.
    r.ReplyDone(::access(ProcPath(pFd->Get()).c_str(), nMask) == 0);
}

void Init(void* pUser, fuse_conn_info* conn) {
    const SSlowfs& fs = *static_cast<SSlowfs*>(pUser);
    const SSlowfsOptions& options = fs.m_options;
    // Nothing kept in the kernel but what the client itself would keep. Without a cache of the
    // client's own: no readdirplus, no writeback cache, no invalidation by attributes (there is
    // no page cache to invalidate). With one: what libfuse asks for by default, as such a client
    // leaves it. POSIX locks stay in the kernel either way.
    unsigned nOff = FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_WRITEBACK_CACHE |
                    FUSE_CAP_POSIX_LOCKS;
    if (!fs.m_cache) nOff |= FUSE_CAP_AUTO_INVAL_DATA;
    conn->want &= ~nOff;
    // The kernel forwards flock only when asked for here and when it is able to; otherwise it is
    // cleared, so flock stays local.
    if (options.m_bForwardLocks && (conn->capable & FUSE_CAP_FLOCK_LOCKS) != 0)
        conn->want |= FUSE_CAP_FLOCK_LOCKS;
    else
        conn->want &= ~static_cast<unsigned>(FUSE_CAP_FLOCK_LOCKS);
    // Lets the kernel send look-ups and other folder requests in one folder concurrently, where it
    // can.
    if ((conn->capable & FUSE_CAP_PARALLEL_DIROPS) != 0) conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    const std::string strCache =
        fs.m_cache ? std::to_string(options.m_nAttrCacheSeconds) + " s" : "none";
    // One line on standard error with the settings in force, after the lock choice above.
    std::fprintf(stderr,
                 "slowfs: source %s, delay %ld us, flock %s, attribute cache %s, inode numbers "
                 "%s\n",
                 options.m_strSource.c_str(), options.m_nDelayMicros,
                 (conn->want & FUSE_CAP_FLOCK_LOCKS) != 0 ? "served (delayed)" : "local",
                 strCache.c_str(), options.m_bUnknownIno ? "made up" : "the source's");
}

}  // namespace

fuse_lowlevel_ops SlowfsOperations(const SSlowfsOptions& options) {
    // Handlers not set stay null, and libfuse treats their requests as unsupported.
    fuse_lowlevel_ops ops{};
    ops.init = Init;
    ops.lookup = Lookup;
    ops.forget = Forget;
    ops.forget_multi = ForgetMulti;
    ops.getattr = Getattr;
    ops.setattr = Setattr;
    ops.readlink = Readlink;
    ops.mkdir = Mkdir;
    ops.unlink = Unlink;
    ops.rmdir = Rmdir;
    ops.rename = Rename;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.opendir = Opendir;
    ops.readdir = Readdir;
    ops.releasedir = Releasedir;
    ops.fsyncdir = Fsyncdir;
    ops.statfs = Statfs;
    ops.access = Access;
    // Without a handler the kernel keeps flocks itself.
    if (options.m_bForwardLocks) ops.flock = Flock;
    return ops;
}
