#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <memory>

#include "../process.h"
#include "wide.h"

void PrepareProcess() noexcept {
    // No box of the system's own for a drive or file that cannot be reached: the file
    // operation concerned simply fails. Added to whatever mode the process inherited.
    const UINT nMode = ::SetErrorMode(0);
    ::SetErrorMode(nMode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The headless front end writes its messages in UTF-8; a program without a console has
    // none to set.
    ::SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int nCount = 0;
    LPWSTR* ppszWide = ::CommandLineToArgvW(::GetCommandLineW(), &nCount);
    if (ppszWide == nullptr) return std::vector<std::string>(argv, argv + argc);
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> release(ppszWide, &::LocalFree);
    std::vector<std::string> args;
    for (int i = 0; i < nCount; ++i) args.push_back(WideToUtf8(ppszWide[i]));
    return args;
}

SysError ChangeDirectory(const std::string& strDir) noexcept {
    try {
        return ::SetCurrentDirectoryW(Utf8ToWide(strDir).c_str())
                   ? 0
                   : static_cast<SysError>(::GetLastError());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool StandardErrorIsTerminal() noexcept {
    DWORD nMode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &nMode) != 0;
}

std::chrono::nanoseconds ThreadCpuTime() noexcept {
    // The thread times Windows keeps advance by whole scheduler ticks (some 15 ms): no help for
    // pieces of work of microseconds. Then all of a piece's time counts as waiting.
    return {};
}

std::uint64_t ThreadWaitCount() noexcept {
    // Windows keeps no such count for a thread.
    return kNoWaitCount;
}

namespace {

std::atomic<StopHandler> g_pfnStop{nullptr};
std::atomic<bool> g_bStopSignalled{false};

BOOL WINAPI OnConsoleEvent(DWORD nEvent) {
    const bool bClosing =
        nEvent == CTRL_CLOSE_EVENT || nEvent == CTRL_LOGOFF_EVENT || nEvent == CTRL_SHUTDOWN_EVENT;
    if (nEvent != CTRL_C_EVENT && nEvent != CTRL_BREAK_EVENT && !bClosing) return FALSE;
    const int nSignal = bClosing ? kSignalHangUp : kSignalInterrupt;
    if (g_bStopSignalled.exchange(true)) ::ExitProcess(static_cast<UINT>(128 + nSignal));
    if (const StopHandler pfnStop = g_pfnStop.load()) pfnStop(nSignal);
    // A closing console ends the process once this returns: wait here for the run to end it.
    if (bClosing) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void CatchStopRequests(StopHandler pfnStop) noexcept {
    g_pfnStop.store(pfnStop);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
