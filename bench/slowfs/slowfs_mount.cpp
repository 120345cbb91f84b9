/*
 * Starts slowfs in the foreground over a source folder with the options an SSlowShare asks for,
 * through CFuseServer, and talks to it by signals: SIGUSR1 makes it print its counters and SIGUSR2
 * reset them. Ask watches its standard error for the answering line, Counters parses that line
 * into a map, and ResetCounters only waits for the acknowledgement.
 */
#include "slowfs_mount.h"

#include <chrono>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{5};

SFuseLaunch Launch(const std::string& strSource, const SSlowShare& share) {
    // An empty path means slowfs was not built, so the mount fails before any process is started.
    if (std::string(ZT_SLOWFS_PATH).empty())
        throw std::runtime_error("slowfs is not built (it needs libfuse3's development files)");
    std::vector<std::string> args{ZT_SLOWFS_PATH, "--source=" + strSource,
                                  "--delay=" + std::to_string(share.m_nDelayMicros)};
    if (share.m_bForwardLocks) args.emplace_back("--flock");
    if (share.m_nAttrCacheSeconds >= 0)
        args.push_back("--attr-cache=" + std::to_string(share.m_nAttrCacheSeconds));
    if (share.m_bUnknownIno) args.emplace_back("--unknown-ino");
    args.emplace_back("-f");
    // slowfs keeps a descriptor for every file the kernel knows of, and files removed behind its
    // back (the benchmark's spent copies) stay known for a while: room for a million.
    return {"slowfs", args, {}, rlim_t{1} << 20};
}

}  // namespace

CSlowfsMount::CSlowfsMount(const std::string& strSource, const SSlowShare& share)
    : m_server(Launch(strSource, share)) {}

std::string CSlowfsMount::Ask(int nSignal, const std::string& strAnswer) const {
    // Only output written after the signal is searched, so an earlier dump or reset line cannot
    // pass for this answer.
    const std::size_t nBefore = m_server.Messages().size();
    ::kill(m_server.Pid(), nSignal);
    for (const auto deadline = Clock::now() + kPatience; Clock::now() < deadline;) {
        // What slowfs has written since, each line after a line feed.
        std::string strNew(1, '\n');
        strNew += m_server.Messages().substr(nBefore);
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
    // Words without an equals sign, such as the leading slowfs-stats and dump, are skipped; a
    // value that is not a number makes std::stoul throw.
    for (std::string strWord; line >> strWord;) {
        const std::size_t nEquals = strWord.find('=');
        if (nEquals != std::string::npos)
            counters[strWord.substr(0, nEquals)] = std::stoul(strWord.substr(nEquals + 1));
    }
    return counters;
}

void CSlowfsMount::ResetCounters() const { Ask(SIGUSR2, "slowfs-stats reset"); }
