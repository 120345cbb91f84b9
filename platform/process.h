// What a front end sets up once, before the first file operation, and asks of its process.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "file_system.h"

// Makes failing file operations simply fail: no signal for a file-size limit, no system box.
void PrepareProcess() noexcept;

// The program's arguments in UTF-8, as the engine's names are (on Windows taken from the wide
// command line, so that a folder name outside the system's code page survives).
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// Makes strDir the current directory; gives the system's error code, 0 on success.
SysError ChangeDirectory(const std::string& strDir) noexcept;
// Whether standard error is a terminal (a console), where a line may be rewritten in place.
bool StandardErrorIsTerminal() noexcept;

// The processor time the calling thread has used; zero where the system cannot tell it finely.
std::chrono::nanoseconds ThreadCpuTime() noexcept;
// How many times the calling thread has given up the processor to wait for something (an
// answer from a disk or a share), not counting the times it was taken from it; kNoWaitCount
// where the system does not tell.
inline constexpr std::uint64_t kNoWaitCount = ~std::uint64_t{0};
std::uint64_t ThreadWaitCount() noexcept;

// What a request to stop calls, in a signal handler: it may only do what such a handler may.
using StopHandler = void (*)(int nSignal) noexcept;
// The numbers that the requests to stop carry, as the shells know them (128 plus the number is
// the exit status of a program that such a signal ended).
inline constexpr int kSignalHangUp = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalTerminate = 15;
// From now on, the first request to stop the process (SIGINT, SIGTERM or SIGHUP; on Windows
// Ctrl+C, Ctrl+Break or the console's closing) calls pfnStop with its signal's number, and the
// process goes on; a second one ends the process at once with the status 128 plus its number.
// Calls interrupted by the signal go on as if there had been none.
void CatchStopRequests(StopHandler pfnStop) noexcept;
