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
