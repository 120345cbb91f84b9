/*
 * Runs work, or the headless front end, in a forked child and collects what it writes to a pipe,
 * with its wait status and resource usage. ForkWithPipe makes the pipe and the child; RunInChild
 * and StartCli both use it, and Collect then reads the pipe until end of file or the deadline,
 * kills the child on timeout and reaps it with wait4. StartCli must be followed by exactly one
 * WaitCli, which closes the descriptor and reaps the child.
 */
#include "child.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace {

// Reads fd to its end, or until the deadline; gives false on the deadline.
bool ReadAll(int fd, std::string& strOut, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is recomputed each pass, so retries after EINTR never stretch the
        // deadline; under one millisecond counts as none.
        if (nLeft.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(nLeft.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of zero is end of file: every copy of the writing end is closed.
        if (n <= 0) return true;
        strOut.append(buffer, static_cast<std::size_t>(n));
    }
}

SChildResult Collect(pid_t pid, int fd, std::chrono::milliseconds timeout) {
    SChildResult result;
    // The child is killed before waiting, so wait4 cannot block on a hung child.
    if (!ReadAll(fd, result.m_strOutput, std::chrono::steady_clock::now() + timeout)) {
        result.m_bTimedOut = true;
        ::kill(pid, SIGKILL);
    }
    ::close(fd);
    while (::wait4(pid, &result.m_nStatus, 0, &result.m_usage) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

// Forks with a pipe from the child to us. In the parent gives the child's pid and *pfdRead;
// in the child runs fnChild with the pipe's writing end and leaves with its result.
pid_t ForkWithPipe(const std::function<int(int fdWrite)>& fnChild, int* pfdRead) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child leaves with _exit, skipping the parent's atexit handlers and stdio flushes; the
    // parent closes its writing end so that reading sees end of file once the child's copies
    // close.
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(fnChild(fds[1]));
    }
    ::close(fds[1]);
    *pfdRead = fds[0];
    return pid;
}

SChildResult RunInChild(const std::function<int(int fdOut)>& fnBody,
                        std::chrono::milliseconds timeout) {
    int fd = -1;
    const pid_t pid = ForkWithPipe(fnBody, &fd);
    return Collect(pid, fd, timeout);
}

pid_t StartCli(const std::string& strDir, int* pfdStderr, const std::function<void()>& fnSetUp,
               const std::vector<std::string>& args) {
    // Built before forking, so the child only rewires descriptors, changes folder and execs; args
    // outlives the child's copy of these pointers.
    std::vector<char*> argv{const_cast<char*>(ZT_CLI_PATH)};
    for (const std::string& strArg : args) argv.push_back(const_cast<char*>(strArg.c_str()));
    argv.push_back(nullptr);
    return ForkWithPipe(
        [&](int fdWrite) {
            ::dup2(fdWrite, STDERR_FILENO);
            ::close(fdWrite);
            // 126 and 127 reach the parent as exit statuses, telling a failed chdir and a failed
            // execv apart from the program's own.
            if (::chdir(strDir.c_str()) != 0) return 126;
            if (fnSetUp) fnSetUp();
            ::execv(ZT_CLI_PATH, argv.data());
            return 127;
        },
        pfdStderr);
}

SChildResult WaitCli(pid_t pid, int fdStderr) {
    return Collect(pid, fdStderr, std::chrono::minutes(2));
}

SChildResult RunCli(const std::string& strDir, const std::function<void()>& fnSetUp,
                    const std::vector<std::string>& args) {
    int fd = -1;
    const pid_t pid = StartCli(strDir, &fd, fnSetUp, args);
    return WaitCli(pid, fd);
}

std::string WithoutSummary(const std::string& strOutput) {
    // The search starts before the closing newline, so it finds the newline ending the line before
    // last. Example: "a\nSummary: x\n" (13 bytes) searches from 11, finds '\n' at 1, nStart is 2,
    // and "a\n" is returned.
    const std::size_t nLast =
        strOutput.rfind('\n', strOutput.size() < 2 ? 0 : strOutput.size() - 2);
    const std::size_t nStart = nLast == std::string::npos ? 0 : nLast + 1;
    return strOutput.compare(nStart, 9, "Summary: ") == 0 ? strOutput.substr(0, nStart) : strOutput;
}

int ExitStatus(const SChildResult& result) {
    return WIFEXITED(result.m_nStatus) ? WEXITSTATUS(result.m_nStatus) : -1;
}
