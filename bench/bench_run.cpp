#include "bench_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>

#include "plain_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// The width at the end of the summary line, the last line written: "..., 128 at once."
std::size_t SettledWidth(const std::string& strLastWords) {
    const std::size_t nEnd = strLastWords.find_last_not_of('\n');
    if (nEnd == std::string::npos) return 1;
    const std::size_t nBreak = strLastWords.rfind('\n', nEnd);
    const std::size_t nStart = nBreak == std::string::npos ? 0 : nBreak + 1;
    const std::string strLine = strLastWords.substr(nStart, nEnd + 1 - nStart);
    static const std::regex kWidth(", ([0-9]+) at once\\.$");
    std::smatch match;
    return std::regex_search(strLine, match, kWidth) ? std::stoul(match[1]) : 1;
}

}  // namespace

SSample RunProgram(const std::string& strProgram, const std::string& strDir) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pMessages(std::tmpfile(), &std::fclose);
    if (!pMessages) throw std::runtime_error("tmpfile failed");
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(strDir.c_str()) != 0 || ::dup2(::fileno(pMessages.get()), STDERR_FILENO) < 0 ||
            ::close_range(3, ~0U, 0) != 0)
            ::_exit(126);
        ::execl(strProgram.c_str(), strProgram.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int nStatus = 0;
    rusage usage{};
    if (::wait4(pid, &nStatus, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    SSample sample;
    sample.m_dSeconds = elapsed.count();
    sample.m_nMaxRssKiB = usage.ru_maxrss;
    sample.m_nVoluntarySwitches = usage.ru_nvcsw;
    sample.m_nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    char tail[512];
    std::fseek(pMessages.get(), 0, SEEK_END);
    const long nEnd = std::ftell(pMessages.get());
    std::fseek(pMessages.get(), std::max(0L, nEnd - static_cast<long>(sizeof tail)), SEEK_SET);
    sample.m_strLastWords.assign(tail, std::fread(tail, 1, sizeof tail, pMessages.get()));
    sample.m_nWidth = SettledWidth(sample.m_strLastWords);
    return sample;
}

SSample RunFrontEnd(const std::string& strDir) {
    SSample sample = RunProgram(ZT_CLI_PATH, strDir);
    Require(sample.m_nExitStatus == 0, "the front end did not succeed (exit status " +
                                           std::to_string(sample.m_nExitStatus) + ", in " + strDir +
                                           "): " + sample.m_strLastWords);
    return sample;
}

SSample RunPlainLoop(const std::string& strDir, std::size_t nWidth) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(strDir);
    const auto start = Clock::now();
    PlainLoop(nWidth);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    std::filesystem::current_path(previous);
    SSample sample;
    sample.m_dSeconds = elapsed.count();
    sample.m_nWidth = nWidth;
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Require(bool bHolds, const std::string& strWhat) {
    if (!bHolds) throw std::runtime_error(strWhat);
}
