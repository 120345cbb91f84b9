/*
 * Runs work in forked children and collects what they write through pipes, within a deadline.
 * ForkWithPipe makes the child and its pipe. Collect reads every pipe through ReadAll until each
 * has closed or time runs out, kills the child at the deadline, and then reaps it with wait4, so
 * no zombie stays. StartCli sets up the front end's descriptors in the child before execv, and
 * WaitCli and RunCli finish through Collect with a two-minute limit.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// A pipe the parent reads to its end, and what it has read.
struct SReadEnd {
    int m_fd;
    std::string* m_pstrOut;
};

// Reads every pipe to its end, or until the deadline; gives false on the deadline.
bool ReadAll(std::vector<SReadEnd> ends, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    while (!ends.empty()) {
        // The time left is worked out again on each pass, so a child that writes slowly but
        // steadily still stops at the one deadline given.
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (nLeft.count() <= 0) return false;
        std::vector<pollfd> pfds;
        pfds.reserve(ends.size());
        for (const SReadEnd& end : ends) pfds.push_back({end.m_fd, POLLIN, 0});
        const int r = ::poll(pfds.data(), pfds.size(), static_cast<int>(nLeft.count()));
        // A signal that cuts poll short is not a timeout; a result of 0 is, and any other failure
        // ends the reading too.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        // The walk goes from the back, so erasing end i leaves the indices still to visit in
        // place. A closed pipe reports POLLHUP, read then gives 0, and that end is dropped.
        for (std::size_t i = pfds.size(); i-- > 0;) {
            if (pfds[i].revents == 0) continue;
            const ssize_t n = ::read(pfds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ends.erase(ends.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ends[i].m_pstrOut->append(buffer, static_cast<std::size_t>(n));
        }
    }
    return true;
}

SChildResult Collect(pid_t pid, int fd, int fdStdout, std::chrono::milliseconds timeout) {
    SChildResult result;
    std::vector<SReadEnd> ends{{fd, &result.m_strOutput}};
    if (fdStdout >= 0) ends.push_back({fdStdout, &result.m_strStdout});
    // ReadAll works on its own copy, so ends here still holds every descriptor, and all of them
    // are closed below whether or not reading finished.
    if (!ReadAll(ends, std::chrono::steady_clock::now() + timeout)) {
        // SIGKILL cannot be caught, so the wait below returns even for a child that hangs; its
        // status then reads as signalled, and ExitStatus gives -1.
        result.m_bTimedOut = true;
        ::kill(pid, SIGKILL);
    }
    for (const SReadEnd& end : ends) ::close(end.m_fd);
    while (::wait4(pid, &result.m_nStatus, 0, &result.m_usage) < 0 && errno == EINTR) {
    }
    return result;
}

void MakePipe(int fds[2]) {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
}

// Forks with a pipe from the child to us. In the parent gives the child's pid and *pfdRead;
// in the child runs fnChild with the pipe's writing end and leaves with its result.
pid_t ForkWithPipe(const std::function<int(int fdWrite)>& fnChild, int* pfdRead) {
    int fds[2];
    MakePipe(fds);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Each side closes the end it does not use: if the parent kept the writing end, reading would
    // never see the pipe's end. _exit leaves without running exit handlers or flushing the stdio
    // buffers copied from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(fnChild(fds[1]));
    }
    ::close(fds[1]);
    *pfdRead = fds[0];
    return pid;
}

}  // namespace

SChildResult RunInChild(const std::function<int(int fdOut)>& fnBody,
                        std::chrono::milliseconds timeout) {
    int fd = -1;
    const pid_t pid = ForkWithPipe(fnBody, &fd);
    return Collect(pid, fd, -1, timeout);
}

SStartedCli StartCli(const std::string& strDir, const std::function<void()>& fnSetUp,
                     const std::vector<std::string>& args) {
    // argv points into args and at the program path; both outlive execv, which runs inside this
    // call in the child.
    std::vector<char*> argv{const_cast<char*>(ZT_CLI_PATH)};
    for (const std::string& strArg : args) argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    int fdsStdout[2];
    // Standard output gets a pipe of its own. The parent closes its writing end once the child is
    // forked, so reading ends when the program's copy closes.
    MakePipe(fdsStdout);
    SStartedCli cli;
    cli.m_fdStdout = fdsStdout[0];
    cli.m_pid = ForkWithPipe(
        [&](int fdWrite) {
            ::dup2(fdWrite, STDERR_FILENO);
            ::close(fdWrite);
            ::dup2(fdsStdout[1], STDOUT_FILENO);
            ::close(fdsStdout[0]);
            ::close(fdsStdout[1]);
            const int fdNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            // Distinct statuses show where starting failed: 125 for standard input, 126 for the
            // folder, and 127 for execv itself, which returns only on failure.
            if (fdNull < 0 || ::dup2(fdNull, STDIN_FILENO) < 0) return 125;
            if (::chdir(strDir.c_str()) != 0) return 126;
            if (fnSetUp) fnSetUp();
            ::execv(ZT_CLI_PATH, argv.data());
            return 127;
        },
        &cli.m_fdStderr);
    ::close(fdsStdout[1]);
    return cli;
}

SChildResult WaitCli(const SStartedCli& cli) {
    return Collect(cli.m_pid, cli.m_fdStderr, cli.m_fdStdout, std::chrono::minutes(2));
}

SChildResult RunCli(const std::string& strDir, const std::function<void()>& fnSetUp,
                    const std::vector<std::string>& args) {
    return WaitCli(StartCli(strDir, fnSetUp, args));
}

std::string WithoutSummary(const std::string& strOutput) {
    // The search for the last line starts before the final character, so a closing newline is
    // skipped. For "a\nSummary: 3\n" (13 bytes) it starts at 11, finds the newline at 1 and keeps
    // "a\n". Output with no line break is checked as a whole.
    const std::size_t nLast =
        strOutput.rfind('\n', strOutput.size() < 2 ? 0 : strOutput.size() - 2);
    const std::size_t nStart = nLast == std::string::npos ? 0 : nLast + 1;
    return strOutput.compare(nStart, 9, "Summary: ") == 0 ? strOutput.substr(0, nStart) : strOutput;
}

int ExitStatus(const SChildResult& result) {
    return WIFEXITED(result.m_nStatus) ? WEXITSTATUS(result.m_nStatus) : -1;
}
