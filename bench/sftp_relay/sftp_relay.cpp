// zt-sftp-relay: sshfs's ssh command for the benchmark. Instead of a connection it starts
// OpenSSH's sftp-server here and relays between the two, holding every chunk back half a round
// trip on its way each way, as a network link would (later chunks travel meanwhile: a line of
// delay, not a queue); it counts the requests and how long each was in flight.
//
//   ZT_SFTP_ROUND_TRIP_US=1000 [ZT_SFTP_COUNTERS=FILE] [ZT_SFTP_SERVER=PATH]
//     sshfs -o ssh_command=/full/path/to/zt-sftp-relay localhost:DIR MOUNTPOINT   (one line)
//
// The arguments an ssh command gets (the host, "-s sftp", ssh's options) are passed over.
// ZT_SFTP_SERVER defaults to /usr/lib/openssh/sftp-server; ZT_SFTP_COUNTERS names a file the
// benchmark made, where the counts are added up (relay_counters.h).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "relay_counters.h"

namespace {

using Clock = std::chrono::steady_clock;

// The packets in one direction of an SFTP stream, as its bytes pass: each packet is a 4-byte
// length, a type byte, and (but for the greeting's INIT and VERSION) a 4-byte request id.
class CPacketReader {
public:
    explicit CPacketReader(std::function<void(std::uint32_t nId)> fnPacket)
        : m_fnPacket(std::move(fnPacket)) {}

    void Feed(std::string_view bytes) {
        while (!bytes.empty()) {
            if (m_nSkip > 0) {
                const std::size_t n = std::min<std::uint64_t>(m_nSkip, bytes.size());
                m_nSkip -= n;
                bytes.remove_prefix(n);
                continue;
            }
            m_header[m_nHeader++] = static_cast<unsigned char>(bytes.front());
            bytes.remove_prefix(1);
            if (m_nHeader < sizeof m_header) continue;
            m_nHeader = 0;
            const std::uint32_t nLength = BigEndian(m_header);
            m_nSkip = nLength >= 5 ? nLength - 5 : 0;
            if (m_header[4] != kInit && m_header[4] != kVersion)
                m_fnPacket(BigEndian(m_header + 5));
        }
    }

private:
    static constexpr unsigned char kInit = 1, kVersion = 2;
    static std::uint32_t BigEndian(const unsigned char* p) {
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }

    std::function<void(std::uint32_t)> m_fnPacket;
    unsigned char m_header[9] = {};
    std::size_t m_nHeader = 0;
    std::uint64_t m_nSkip = 0;  // the rest of the current packet
};

// When each request left sshfs, until its answer is back.
class CInFlight {
public:
    explicit CInFlight(SRelayCounters* pCounters) : m_pCounters(pCounters) {}

    void Sent(std::uint32_t nId, Clock::time_point at) {
        const std::lock_guard lock(m_mutex);
        m_sent[nId] = at;
        if (m_pCounters != nullptr) ++m_pCounters->m_nRequests;
    }
    void Answered(std::uint32_t nId, Clock::time_point at) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_sent.find(nId);
        if (it == m_sent.end()) return;
        if (m_pCounters != nullptr) {
            ++m_pCounters->m_nAnswered;
            m_pCounters->m_nNanosInFlight += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(at - it->second).count());
        }
        m_sent.erase(it);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, Clock::time_point> m_sent;
    SRelayCounters* m_pCounters;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One direction: what is read from fdIn is written to fdOut a fixed time later, in order; at
// the end of fdIn, fdOut is closed. fnRead sees each chunk as it arrives, fnWritten once it is
// passed on.
void Relay(int fdIn, int fdOut, Clock::duration delay,
           const std::function<void(std::string_view)>& fnRead,
           const std::function<void(std::string_view)>& fnWritten) {
    struct SChunk {
        Clock::time_point due;
        std::string bytes;  // empty: the end
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<SChunk> line;
    std::jthread reader([&] {
        std::string buffer(std::size_t{256} * 1024, '\0');
        for (;;) {
            const ssize_t n = ::read(fdIn, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            const auto due = Clock::now() + delay;
            const std::string_view bytes(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
            if (!bytes.empty()) fnRead(bytes);
            const std::lock_guard lock(mutex);
            line.push_back({due, std::string(bytes)});
            arrived.notify_one();
            if (bytes.empty()) return;
        }
    });
    bool bBroken = false;
    for (;;) {
        SChunk chunk;
        {
            std::unique_lock lock(mutex);
            arrived.wait(lock, [&] { return !line.empty(); });
            chunk = std::move(line.front());
            line.pop_front();
        }
        if (chunk.bytes.empty()) break;
        std::this_thread::sleep_until(chunk.due);
        // Once the far side is gone the rest is read and dropped, so that the near side ends.
        if (bBroken) continue;
        bBroken = !WriteAll(fdOut, chunk.bytes);
        if (!bBroken) fnWritten(chunk.bytes);
    }
    ::close(fdOut);
}

long EnvNumber(const char* pszName) {
    const char* psz = std::getenv(pszName);
    return psz != nullptr ? std::strtol(psz, nullptr, 10) : 0;
}

}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    const char* pszServer = std::getenv("ZT_SFTP_SERVER");
    const std::string strServer = pszServer != nullptr ? pszServer : "/usr/lib/openssh/sftp-server";
    const char* pszCounters = std::getenv("ZT_SFTP_COUNTERS");
    const CRelayCountersFile counters(pszCounters != nullptr ? pszCounters : "", false);
    const auto halfTrip = std::chrono::microseconds(EnvNumber("ZT_SFTP_ROUND_TRIP_US") / 2);

    int toServer[2], fromServer[2];
    if (::pipe2(toServer, O_CLOEXEC) != 0 || ::pipe2(fromServer, O_CLOEXEC) != 0) {
        std::perror("zt-sftp-relay: pipe");
        return 1;
    }
    const pid_t server = ::fork();
    if (server < 0) {
        std::perror("zt-sftp-relay: fork");
        return 1;
    }
    if (server == 0) {
        ::dup2(toServer[0], 0);
        ::dup2(fromServer[1], 1);
        ::execl(strServer.c_str(), strServer.c_str(), static_cast<char*>(nullptr));
        std::perror(("zt-sftp-relay: " + strServer).c_str());
        ::_exit(127);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);

    CInFlight inFlight(counters.Counters());
    CPacketReader requests([&](std::uint32_t nId) { inFlight.Sent(nId, Clock::now()); });
    CPacketReader answers([&](std::uint32_t nId) { inFlight.Answered(nId, Clock::now()); });
    const auto fnNothing = [](std::string_view) {};
    std::jthread up([&] {
        Relay(
            0, toServer[1], halfTrip, [&](std::string_view bytes) { requests.Feed(bytes); },
            fnNothing);
    });
    Relay(fromServer[0], 1, halfTrip, fnNothing,
          [&](std::string_view bytes) { answers.Feed(bytes); });
    up.join();
    int nStatus = 0;
    ::waitpid(server, &nStatus, 0);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1;
}
