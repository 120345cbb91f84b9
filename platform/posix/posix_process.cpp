#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "../process.h"

void PrepareProcess() noexcept {
    // A file-size limit must arrive as a failed write that the engine can clean up after,
    // not as a signal that kills the process half-way through a block.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

SysError ChangeDirectory(const std::string& strDir) noexcept {
    return ::chdir(strDir.c_str()) == 0 ? 0 : errno;
}

bool StandardErrorIsTerminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }
