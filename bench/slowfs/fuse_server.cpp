/*
 * Starts a FUSE server program as a child process on a fresh temporary mount point, then waits
 * until that point reports a different device, which shows the mount is up. The child's standard
 * error goes to a memory file that Messages can read back at any time. Construction throws if the
 * child exits first or if the mount does not appear within five seconds. On those failures, and in
 * the destructor, the mount point is removed; where the child was still running, it is unmounted
 * and the child is reaped or killed.
 */
#include "fuse_server.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{5};

dev_t DeviceOf(const std::string& strPath) {
    struct stat st {};
    // Returns 0 when stat fails, which the mount wait treats as not mounted yet.
    return ::stat(strPath.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Waits up to kPatience for the program to end; gives whether it did.
bool Reaped(pid_t pid) {
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        // ECHILD means the child was already reaped, so nothing is left to wait for.
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Unmount(const std::string& strPoint, pid_t pid) {
    // Busy (a killed program's descriptor still open): detached now, gone once let go.
    if (::umount2(strPoint.c_str(), 0) != 0 && errno != EINVAL)
        ::umount2(strPoint.c_str(), MNT_DETACH);
    // The server did not end within kPatience after the unmount, so it is killed and reaped, and
    // the point is detached again.
    if (!Reaped(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::umount2(strPoint.c_str(), MNT_DETACH);
    }
    ::rmdir(strPoint.c_str());
}

// Our environment with the launch's entries in place of those of the same names.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** ppsz = environ; *ppsz != nullptr; ++ppsz) {
        const std::string strEntry = *ppsz;
        // The name keeps its '=', so "PATH=" does not match "PATHX=". An entry with no '=' yields
        // an empty name, which every launch entry matches, so that entry is dropped whenever the
        // launch has any entries.
        const std::string strName = strEntry.substr(0, strEntry.find('=') + 1);
        bool bReplaced = false;
        for (const std::string& strExtra : extra) bReplaced |= strExtra.rfind(strName, 0) == 0;
        if (!bReplaced) env.push_back(strEntry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    // The pointers borrow the strings' buffers, so the strings must outlive the execve.
    for (const std::string& str : strings) pointers.push_back(const_cast<char*>(str.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: nothing here allocates, the parent may have threads.
[[noreturn]] void Exec(char* const* argv, char* const* envp, rlim_t nOpenFiles, int fdLog,
                       pid_t parent) {
    // Should we die without unmounting, the program unmounts itself (it ends cleanly on SIGTERM).
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
    rlimit limit{nOpenFiles, nOpenFiles};
    // If the requested limit cannot be set, the soft limit is raised to the hard limit instead.
    if (nOpenFiles != 0 && ::setrlimit(RLIMIT_NOFILE, &limit) != 0 &&
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Standard input and output go to /dev/null and standard error to the log. Descriptors made by
    // dup2 do not carry O_CLOEXEC, so they survive the execve.
    const int fdNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(fdNull, 0);
    ::dup2(fdNull, 1);
    ::dup2(fdLog, 2);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

std::string ReadAll(int fd) {
    std::string strText;
    char buffer[4096];
    for (off_t nAt = 0;;) {
        // pread leaves the file offset alone, and the child shares that offset through its
        // standard error while it keeps writing.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, nAt);
        if (n <= 0) return strText;
        strText.append(buffer, static_cast<std::size_t>(n));
        nAt += n;
    }
}

}  // namespace

CFuseServer::CFuseServer(const SFuseLaunch& launch) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) throw std::runtime_error("no usable /dev/fuse");
    if (::geteuid() != 0) throw std::runtime_error("mounting " + launch.m_strName + " needs root");
    const char* pszTmp = std::getenv("TMPDIR");
    m_strPoint = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-fuse-XXXXXX";
    if (::mkdtemp(m_strPoint.data()) == nullptr)
        throw std::runtime_error("no temporary folder for the mount point");
    m_fdLog = ::memfd_create("fuse-server-log", MFD_CLOEXEC);
    if (m_fdLog < 0) {
        ::rmdir(m_strPoint.c_str());
        throw std::runtime_error("no memory file for " + launch.m_strName + "'s messages");
    }
    std::vector<std::string> args = launch.m_args;
    args.push_back(m_strPoint);
    const std::vector<std::string> env = Environment(launch.m_env);
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(env);
    // The device of the bare folder before mounting; any change to it signals that the mount is
    // up.
    const dev_t unmounted = DeviceOf(m_strPoint);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(m_fdLog);
        ::rmdir(m_strPoint.c_str());
        throw std::runtime_error("fork failed");
    }
    // The argument and environment pointers are all built before the fork, so the child only uses
    // memory that already exists.
    if (m_pid == 0) Exec(argv.data(), envp.data(), launch.m_nOpenFiles, m_fdLog, parent);
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        int nStatus = 0;
        // The child ended before mounting, so its first message line goes into the error.
        if (::waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
            const std::string strMessages = Messages();
            const std::string strFirst = strMessages.substr(0, strMessages.find('\n'));
            ::close(m_fdLog);
            ::rmdir(m_strPoint.c_str());
            throw std::runtime_error(
                launch.m_strName + " could not mount (exit status " +
                std::to_string(WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1) + "; " +
                (strFirst.empty() ? "no right to mount here?" : strFirst) + ")");
        }
        const dev_t now = DeviceOf(m_strPoint);
        if (now != 0 && now != unmounted) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Unmount(m_strPoint, m_pid);
    ::close(m_fdLog);
    throw std::runtime_error(launch.m_strName + " did not mount within 5 s");
}

CFuseServer::~CFuseServer() {
    Unmount(m_strPoint, m_pid);
    ::close(m_fdLog);
}

std::string CFuseServer::Messages() const { return ReadAll(m_fdLog); }
