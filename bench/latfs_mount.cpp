#include "latfs_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{5};

dev_t DeviceOf(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Waits up to kPatience for latfs to end; gives whether it did.
bool Reaped(pid_t pid) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Unmount(const std::string& strPoint, pid_t pid) {
    // Busy (a killed program's descriptor still open): detached now, gone once let go.
    if (::umount2(strPoint.c_str(), 0) != 0 && errno != EINVAL)
        ::umount2(strPoint.c_str(), MNT_DETACH);
    if (!Reaped(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::umount2(strPoint.c_str(), MNT_DETACH);
    }
    ::rmdir(strPoint.c_str());
}

[[noreturn]] void ExecLatfs(const std::string& strSource, long nDelayMicros, bool bForwardLocks,
                            const std::string& strPoint, pid_t parent) {
    // Should we die without unmounting, latfs unmounts itself (it ends cleanly on SIGTERM).
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
    // latfs keeps a descriptor for every file the kernel knows of, and files removed behind its
    // back (the benchmark's spent copies) stay known for a while: room for a million.
    constexpr rlim_t kRoom = rlim_t{1} << 20;
    rlimit limit{kRoom, kRoom};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int fdNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(fdNull, fd);
    const std::string strSourceArg = "--source=" + strSource;
    const std::string strDelayArg = "--delay=" + std::to_string(nDelayMicros);
    if (bForwardLocks)
        ::execl(ZT_LATFS_PATH, ZT_LATFS_PATH, strSourceArg.c_str(), strDelayArg.c_str(), "--flock",
                "-f", strPoint.c_str(), static_cast<char*>(nullptr));
    else
        ::execl(ZT_LATFS_PATH, ZT_LATFS_PATH, strSourceArg.c_str(), strDelayArg.c_str(), "-f",
                strPoint.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

CLatfsMount::CLatfsMount(const std::string& strSource, long nDelayMicros, bool bForwardLocks) {
    if (std::string(ZT_LATFS_PATH).empty())
        throw std::runtime_error(
            "latfs is not built (it needs libfuse3's development files and "
            "../shared/tools/latfs.c)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) throw std::runtime_error("no usable /dev/fuse");
    if (::geteuid() != 0) throw std::runtime_error("mounting latfs needs root");
    const char* pszTmp = std::getenv("TMPDIR");
    m_strPoint = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-latfs-XXXXXX";
    if (::mkdtemp(m_strPoint.data()) == nullptr)
        throw std::runtime_error("no temporary folder for the mount point");
    const dev_t unmounted = DeviceOf(m_strPoint);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        ::rmdir(m_strPoint.c_str());
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) ExecLatfs(strSource, nDelayMicros, bForwardLocks, m_strPoint, parent);
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        int nStatus = 0;
        if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
            ::rmdir(m_strPoint.c_str());
            throw std::runtime_error(
                "latfs could not mount (exit status " +
                std::to_string(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1) +
                "; no right to mount here?)");
        }
        const dev_t now = DeviceOf(m_strPoint);
        if (now != 0 && now != unmounted) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Unmount(m_strPoint, m_pid);
    throw std::runtime_error("latfs did not mount within 5 s");
}

CLatfsMount::~CLatfsMount() { Unmount(m_strPoint, m_pid); }
