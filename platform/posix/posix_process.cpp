#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "../process.h"

void PrepareProcess() noexcept {
    // A file-size limit must arrive as a failed write that the engine can clean up after,
    // not as a signal that kills the process half-way through a block.
    std::signal(SIGXFSZ, SIG_IGN);
    // The run's threads allocate little and briefly: one heap serves them, where one per thread
    // would let the process grow with the size of the archive.
    ::mallopt(M_ARENA_MAX, 1);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

SysError ChangeDirectory(const std::string& strDir) noexcept {
    return ::chdir(strDir.c_str()) == 0 ? 0 : errno;
}

bool StandardErrorIsTerminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

std::chrono::nanoseconds ThreadCpuTime() noexcept {
    timespec now{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return {};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::uint64_t ThreadWaitCount() noexcept {
    rusage usage{};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return kNoWaitCount;
    return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

namespace {

std::atomic<StopHandler> g_pfnStop{nullptr};
std::atomic<bool> g_bStopSignalled{false};
static_assert(std::atomic<StopHandler>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int nSignal) {
    // The user insists: every track is whole between two system calls, so the process may end
    // here and now.
    if (g_bStopSignalled.exchange(true)) ::_exit(128 + nSignal);
    if (const StopHandler pfnStop = g_pfnStop.load()) pfnStop(nSignal);
}

}  // namespace

void CatchStopRequests(StopHandler pfnStop) noexcept {
    g_pfnStop.store(pfnStop);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // A file operation interrupted by the signal is restarted, never failed with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(nSignal, &action, nullptr);
}
