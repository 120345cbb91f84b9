/*
 * Times the front end and plain loops of 32 and 128 operations at once on archives served by sshfs
 * over the loopback, while the relay adds a round trip between sshfs and sftp-server and counts
 * requests in a mapped file. SshfsStorage first checks what it needs and mounts once as a probe,
 * passing over the case in one line where either fails. Then, for each round trip, it measures
 * every contender over several rounds, prints one Markdown row, and prints the notes about
 * untagged tracks after the table. CSshfsShare snapshots the relay's counters in StartCounting and
 * reports the differences in Counted.
 */
#include "sshfs_storage.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuse_server.h"
#include "relay_counters.h"
#include "share_runs.h"
#include "table_head.h"

namespace {

constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";
// The options a user would mount with; sshfs's caches are left as they come.
constexpr const char* kUserOptions = "reconnect,ServerAliveInterval=15,idmap=user";
// The widths of the plain loops; the last one is the yardstick the front end is compared with.
constexpr std::size_t kWidths[] = {32, 128};
constexpr std::size_t kWidthCount = sizeof kWidths / sizeof kWidths[0];

// The program named on $PATH, or empty.
std::string OnPath(const std::string& strName) {
    const char* pszPath = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched; empty entries are skipped rather than taken
    // as the current folder.
    std::istringstream dirs(pszPath != nullptr ? pszPath : "/usr/bin:/bin");
    for (std::string strDir; std::getline(dirs, strDir, ':');) {
        if (strDir.empty()) continue;
        strDir.append("/").append(strName);
        if (::access(strDir.c_str(), X_OK) == 0) return strDir;
    }
    return {};
}

// Why sshfs cannot be had here, or empty.
std::string Missing(const std::string& strSshfs) {
    // Checked in order, so only the first thing missing is reported.
    if (strSshfs.empty()) return "sshfs is not installed (Debian: sshfs)";
    if (::access(kSftpServer, X_OK) != 0)
        return std::string(kSftpServer) + " is missing (Debian: openssh-sftp-server)";
    const std::string strRelay = ZT_SFTP_RELAY_PATH;
    // sshfs splits its ssh command at spaces, and its options at commas.
    if (strRelay.find_first_of(" ,\\") != std::string::npos)
        return "the relay's path holds a space, comma or backslash: " + strRelay;
    return {};
}

// sshfs over the backing folder through the relay, which counts the requests.
class CSshfsShare final : public CMountedShare {
public:
    // Members are built in their declaration order, so the counters file is opened before sshfs
    // and its relay are started; the check for a mapping comes only after both.
    CSshfsShare(const std::string& strSshfs, const std::string& strBacking, long nRoundTripMicros,
                const std::string& strCounters)
        : m_counters(strCounters, true),
          m_server(
              {"sshfs",
               {strSshfs, "-f", "-o", std::string("ssh_command=") + ZT_SFTP_RELAY_PATH, "-o",
                kUserOptions, "localhost:" + strBacking},
               {"ZT_SFTP_ROUND_TRIP_US=" + std::to_string(nRoundTripMicros),
                "ZT_SFTP_COUNTERS=" + strCounters, std::string("ZT_SFTP_SERVER=") + kSftpServer},
               0}) {
        if (m_counters.Counters() == nullptr)
            throw std::runtime_error("the relay's counters cannot be mapped: " + strCounters);
    }
    const std::string& Point() const override { return m_server.Point(); }
    void StartCounting() override {
        m_nRequests = m_counters.Counters()->m_nRequests;
        m_nNanos = m_counters.Counters()->m_nNanosInFlight;
    }
    // Requests are given per track, and in flight is the relay's summed time in flight divided by
    // the run's length: 3e9 ns in flight over a 1.5 s run gives 2 requests in flight on average.
    SShareCounts Counted(double dSeconds, std::size_t nTracks) override {
        const SRelayCounters& now = *m_counters.Counters();
        return {static_cast<double>(now.m_nRequests - m_nRequests) / static_cast<double>(nTracks),
                kNotCounted, static_cast<double>(now.m_nNanosInFlight - m_nNanos) / 1e9 / dSeconds};
    }

private:
    CRelayCountersFile m_counters;
    CFuseServer m_server;
    std::uint64_t m_nRequests = 0;
    std::uint64_t m_nNanos = 0;
};

// Runs per contender for one round trip, with one entry for each width in kWidths.
struct SRow {
    SRuns m_program, m_earlier;
    SRuns m_wide[kWidthCount];
};

}  // namespace

void SshfsStorage(bool bQuick, const std::string& strBaseline) {
    const std::string strSshfs = OnPath("sshfs");
    if (const std::string strMissing = Missing(strSshfs); !strMissing.empty()) {
        std::printf("\nsshfs: passed over, %s\n", strMissing.c_str());
        return;
    }
    const CScratchFolder backing, scratch;
    const std::string strCounters = scratch.Path() + "/relay-counters";
    try {
        // A mount with no added round trip that ends with this scope, made only to learn whether
        // sshfs can be mounted here.
        const CSshfsShare probe(strSshfs, backing.Path(), 0, strCounters);
    } catch (const std::runtime_error& e) {
        std::printf("\nsshfs: passed over, it cannot be mounted here: %s\n", e.what());
        return;
    }
    const int nRounds = bQuick ? 1 : 3;
    const std::vector<long> roundTrips =
        bQuick ? std::vector<long>{1000} : std::vector<long>{1000, 5000};
    const SShape shape = bQuick ? SShape{20, 12} : SShape{100, 20};
    std::printf(
        "\nsshfs over the loopback, the round trip added by zt-sftp-relay between sshfs and "
        "sftp-server, mounted -o %s (its caches as they come); 64 KiB tracks, a fresh copy and "
        "mount for every first run; first run / re-run, median of %d rounds; in flight: requests "
        "in flight at the relay on average over the run; requests: per track\n",
        kUserOptions, nRounds);
    PrintTableHead(
        {"archive", "round trip", "program", "its width", "in flight", "requests", "32 at once",
         "in flight", "128 at once", "in flight", "requests", "program / 128 at once"},
        strBaseline, {"earlier build", "its width", "earlier / program"});
    std::vector<std::string> notes;
    for (const long nRoundTrip : roundTrips) {
        const MountShare fnMount = [&](const std::string& strSource) {
            return std::make_unique<CSshfsShare>(strSshfs, strSource, nRoundTrip, strCounters);
        };
        SRow row;
        // Rounds alternate the contenders: each round measures the front end, every width and then
        // any earlier build.
        for (int r = 0; r < nRounds; ++r) {
            Measure(fnMount, backing.Path(), shape, FrontEnd(), row.m_program);
            for (std::size_t i = 0; i < kWidthCount; ++i)
                Measure(fnMount, backing.Path(), shape, Loop(kWidths[i]), row.m_wide[i]);
            if (!strBaseline.empty())
                Measure(fnMount, backing.Path(), shape, Program(strBaseline), row.m_earlier);
        }
        const std::string strCase = ShapeText(shape) + ", " + RoundTripText(nRoundTrip);
        // Tracks the front end leaves untagged go to Require, while those of the loops and of the
        // earlier build only become notes.
        Require(row.m_program.m_nUntagged == 0, "the front end left " +
                                                    std::to_string(row.m_program.m_nUntagged) +
                                                    " tracks untagged (sshfs, " + strCase + ")");
        for (std::size_t i = 0; i < kWidthCount; ++i)
            NoteUntagged(std::to_string(kWidths[i]) + " at once", row.m_wide[i], strCase, notes);
        NoteUntagged("the earlier build", row.m_earlier, strCase, notes);
        // The widest loop, 128 at once, against which the front end's ratio is taken.
        const SRuns& yardstick = row.m_wide[kWidthCount - 1];
        // Twelve cells, in the order of the twelve columns given to PrintTableHead.
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
                    ShapeText(shape).c_str(), RoundTripText(nRoundTrip).c_str(),
                    Times(row.m_program).c_str(), Widths(row.m_program).c_str(),
                    Counts(row.m_program, &SShareCounts::m_dInFlight).c_str(),
                    Counts(row.m_program, &SShareCounts::m_dRequests).c_str(),
                    Times(row.m_wide[0]).c_str(),
                    Counts(row.m_wide[0], &SShareCounts::m_dInFlight).c_str(),
                    Times(yardstick).c_str(), Counts(yardstick, &SShareCounts::m_dInFlight).c_str(),
                    Counts(yardstick, &SShareCounts::m_dRequests).c_str(),
                    Ratio(row.m_program, yardstick).c_str());
        // The earlier build's three cells follow only when it was timed, matching the columns
        // PrintTableHead adds for a baseline.
        if (!row.m_earlier.Empty())
            std::printf(" %s | %s | %s |", Times(row.m_earlier).c_str(),
                        Widths(row.m_earlier).c_str(), Ratio(row.m_earlier, row.m_program).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
    // Collected while the rows are printed and written after the last one, so that no note falls
    // between rows of the table.
    for (const std::string& strNote : notes) std::printf("note: %s\n", strNote.c_str());
}
