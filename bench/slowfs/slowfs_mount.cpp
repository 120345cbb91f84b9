#include "slowfs_mount.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{5};

dev_t DeviceOf(const std::string& strPath) {
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Waits up to kPatience for slowfs to end; gives whether it did.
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

std::vector<std::string> Arguments(const std::string& strSource, const SSlowShare& share,
                                   const std::string& strPoint) {
    std::vector<std::string> args{ZT_SLOWFS_PATH, "--source=" + strSource,
                                  "--delay=" + std::to_string(share.m_nDelayMicros)};
    if (share.m_bForwardLocks) args.emplace_back("--flock");
    if (share.m_nAttrCacheSeconds >= 0)
        args.push_back("--attr-cache=" + std::to_string(share.m_nAttrCacheSeconds));
    if (share.m_bUnknownIno) args.emplace_back("--unknown-ino");
    args.emplace_back("-f");
    args.push_back(strPoint);
    return args;
}

[[noreturn]] void ExecSlowfs(const std::vector<std::string>& args, int fdLog, pid_t parent) {
    // Should we die without unmounting, slowfs unmounts itself (it ends cleanly on SIGTERM).
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
    // slowfs keeps a descriptor for every file the kernel knows of, and files removed behind its
    // back (the benchmark's spent copies) stay known for a while: room for a million.
    constexpr rlim_t kRoom = rlim_t{1} << 20;
    rlimit limit{kRoom, kRoom};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int fdNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(fdNull, 0);
    ::dup2(fdNull, 1);
    ::dup2(fdLog, 2);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& strArg : args) argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

std::string ReadAll(int fd) {
    std::string strText;
    char buffer[4096];
    for (off_t nAt = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, nAt);
        if (n <= 0) return strText;
        strText.append(buffer, static_cast<std::size_t>(n));
        nAt += n;
    }
}

}  // namespace

CSlowfsMount::CSlowfsMount(const std::string& strSource, const SSlowShare& share) {
    if (std::string(ZT_SLOWFS_PATH).empty())
        throw std::runtime_error("slowfs is not built (it needs libfuse3's development files)");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) throw std::runtime_error("no usable /dev/fuse");
    if (::geteuid() != 0) throw std::runtime_error("mounting slowfs needs root");
    const char* pszTmp = std::getenv("TMPDIR");
    m_strPoint = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-slowfs-XXXXXX";
    if (::mkdtemp(m_strPoint.data()) == nullptr)
        throw std::runtime_error("no temporary folder for the mount point");
    m_fdLog = ::memfd_create("slowfs-log", MFD_CLOEXEC);
    if (m_fdLog < 0) {
        ::rmdir(m_strPoint.c_str());
        throw std::runtime_error("no memory file for slowfs's messages");
    }
    const std::vector<std::string> args = Arguments(strSource, share, m_strPoint);
    const dev_t unmounted = DeviceOf(m_strPoint);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(m_fdLog);
        ::rmdir(m_strPoint.c_str());
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) ExecSlowfs(args, m_fdLog, parent);
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        int nStatus = 0;
        if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
            ::close(m_fdLog);
            ::rmdir(m_strPoint.c_str());
            throw std::runtime_error(
                "slowfs could not mount (exit status " +
                std::to_string(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1) +
                "; no right to mount here?)");
        }
        const dev_t now = DeviceOf(m_strPoint);
        if (now != 0 && now != unmounted) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Unmount(m_strPoint, m_pid);
    ::close(m_fdLog);
    throw std::runtime_error("slowfs did not mount within 5 s");
}

CSlowfsMount::~CSlowfsMount() {
    Unmount(m_strPoint, m_pid);
    ::close(m_fdLog);
}

std::string CSlowfsMount::Ask(int nSignal, const std::string& strAnswer) const {
    const std::size_t nBefore = ReadAll(m_fdLog).size();
    ::kill(m_pid, nSignal);
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        // What slowfs has written since, each line after a line feed.
        std::string strNew(1, '\n');
        strNew += ReadAll(m_fdLog).substr(nBefore);
        const std::size_t nAt = strNew.find('\n' + strAnswer);
        const std::size_t nEnd = nAt == std::string::npos ? nAt : strNew.find('\n', nAt + 1);
        if (nEnd != std::string::npos) return strNew.substr(nAt + 1, nEnd - nAt - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw std::runtime_error("slowfs did not answer its signal within 5 s");
}

std::map<std::string, unsigned long> CSlowfsMount::Counters() const {
    std::istringstream line(Ask(SIGUSR1, "slowfs-stats dump"));
    std::map<std::string, unsigned long> counters;
    for (std::string strWord; line >> strWord;) {
        const std::size_t nEquals = strWord.find('=');
        if (nEquals != std::string::npos)
            counters[strWord.substr(0, nEquals)] = std::stoul(strWord.substr(nEquals + 1));
    }
    return counters;
}

void CSlowfsMount::ResetCounters() const { Ask(SIGUSR2, "slowfs-stats reset"); }
