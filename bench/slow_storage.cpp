#include "slow_storage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "bench_run.h"
#include "slowfs_mount.h"

namespace {

constexpr std::size_t kTrackBytes = std::size_t{64} * 1024;
// The plain loop's threads in the yardstick it is held to.
constexpr std::size_t kLoopThreads = 32;

struct SShape {
    std::size_t m_nAlbums;
    std::size_t m_nPerAlbum;
};

// What slowfs served in one run, per track: requests that waited their round trip (all but the
// kernel's one-way forgets), and of them name look-ups.
struct SRequests {
    double m_dRequests = 0;
    double m_dLookups = 0;
};

// First runs and re-runs of one contender, what its first runs left untagged, and the requests
// of its last first run and re-run.
struct SRuns {
    std::vector<double> m_first;
    std::vector<double> m_again;
    std::size_t m_nUntagged = 0;
    SRequests m_firstRequests;
    SRequests m_againRequests;

    bool Empty() const noexcept { return m_first.empty(); }
};

using RunIn = std::function<SSample(const std::string& strDir)>;

// A folder in $TMPDIR that goes with all it holds.
class CScratchFolder {
public:
    CScratchFolder() {
        const char* pszTmp = std::getenv("TMPDIR");
        m_strPath = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-bench-share-XXXXXX";
        if (::mkdtemp(m_strPath.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    ~CScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
    }
    const std::string& Path() const noexcept { return m_strPath; }

private:
    std::string m_strPath;
};

// The backing folder served at one round trip: each measurement makes a fresh untagged archive
// in the backing folder (not timed), mounts it afresh, then times a first run and a re-run
// through the mount. A mount each: slowfs holds a descriptor for every file the kernel knows of,
// spent copies too, and would otherwise run out of them.
class CShare {
public:
    CShare(std::string strBacking, long nDelayMicros, bool bForwardLocks)
        : m_strBacking(std::move(strBacking)),
          m_nDelayMicros(nDelayMicros),
          m_bForwardLocks(bForwardLocks) {}

    void Measure(SShape shape, const RunIn& fnRun, SRuns& runs) const {
        const CBenchArchive archive(shape.m_nAlbums, shape.m_nPerAlbum, kTrackBytes, m_strBacking);
        const CSlowfsMount mount(m_strBacking, m_nDelayMicros, m_bForwardLocks);
        const std::string strDir = mount.Point() + "/" + archive.Name();
        const auto Counted = [&](std::vector<double>& times, SRequests& requests) {
            mount.ResetCounters();
            times.push_back(fnRun(strDir).m_dSeconds);
            auto counters = mount.Counters();
            const auto nTracks = static_cast<double>(archive.Tracks());
            requests = {static_cast<double>(counters["delayed"]) / nTracks,
                        static_cast<double>(counters["lookup"]) / nTracks};
        };
        Counted(runs.m_first, runs.m_firstRequests);
        runs.m_nUntagged += archive.Tracks() - archive.CountTagged();
        Counted(runs.m_again, runs.m_againRequests);
    }

private:
    std::string m_strBacking;
    long m_nDelayMicros;
    bool m_bForwardLocks;
};

std::string Seconds(double d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, d >= 10 ? "%.1f s" : d >= 1 ? "%.2f s" : "%.3f s", d);
    return sz;
}

std::string Pair(const SRuns& runs) {
    return Seconds(Median(runs.m_first)) + " / " + Seconds(Median(runs.m_again));
}

std::string Requests(const SRuns& runs) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.1f (%.1f) / %.1f (%.1f)", runs.m_firstRequests.m_dRequests,
                  runs.m_firstRequests.m_dLookups, runs.m_againRequests.m_dRequests,
                  runs.m_againRequests.m_dLookups);
    return sz;
}

std::string Ratio(const SRuns& runs, const SRuns& to) {
    char sz[48];
    std::snprintf(sz, sizeof sz, "%.2f / %.2f", Median(runs.m_first) / Median(to.m_first),
                  Median(runs.m_again) / Median(to.m_again));
    return sz;
}

std::string Describe(SShape shape, long nDelayMicros, bool bForwardLocks) {
    char sz[96];
    std::snprintf(sz, sizeof sz, "%zu x %zu, %.1f ms, locks %s", shape.m_nAlbums, shape.m_nPerAlbum,
                  static_cast<double>(nDelayMicros) / 1000,
                  bForwardLocks ? "forwarded" : "in the kernel");
    return sz;
}

RunIn FrontEnd(std::size_t nInFlight = 0) {
    // The engine keeps (limit of open files - 12) / 2 tracks in flight, at most 32.
    const std::size_t nOpenFiles = nInFlight == 0 ? 0 : 12 + 2 * nInFlight;
    return [nOpenFiles](const std::string& strDir) { return RunFrontEnd(strDir, nOpenFiles); };
}

RunIn Loop(std::size_t nThreads) {
    return [nThreads](const std::string& strDir) { return RunPlainLoop(strDir, nThreads); };
}

}  // namespace

void SlowStorage(bool bQuick, const std::string& strBaseline) {
    const int nRounds = bQuick ? 1 : 3;
    const std::vector<long> delays = bQuick ? std::vector<long>{200} : std::vector<long>{200, 1000};
    const std::vector<SShape> shapes =
        bQuick ? std::vector<SShape>{{20, 12}} : std::vector<SShape>{{20, 12}, {100, 20}};
    const CScratchFolder backing;
    try {
        const CSlowfsMount probe(backing.Path(), 0, false);
    } catch (const std::runtime_error& e) {
        std::printf("\nslow storage: passed over, FUSE cannot be mounted here: %s\n", e.what());
        return;
    }
    std::printf(
        "\nslow storage: slowfs, 64 KiB tracks, a fresh untagged copy for every first run; "
        "first run / re-run, program and 32 at once median of %d, the rest one each\n"
        "| archive | round trip | locks | program | one at a time | 32 at once | "
        "program / 32 at once |%s\n|---|---|---|---|---|---|---|%s\n",
        nRounds, strBaseline.empty() ? "" : " earlier build | earlier / program |",
        strBaseline.empty() ? "" : "---|---|");
    std::fflush(stdout);
    std::vector<std::string> notes, requestRows, inFlightRows;
    for (const long nDelay : delays) {
        for (const bool bForward : {false, true}) {
            const CShare share(backing.Path(), nDelay, bForward);
            for (const SShape shape : shapes) {
                SRuns program, alone, many, earlier;
                for (int r = 0; r < nRounds; ++r) {
                    share.Measure(shape, FrontEnd(), program);
                    share.Measure(shape, Loop(kLoopThreads), many);
                }
                share.Measure(shape, Loop(1), alone);
                if (!strBaseline.empty())
                    share.Measure(
                        shape,
                        [&](const std::string& strDir) { return RunProgram(strBaseline, strDir); },
                        earlier);
                const std::string strCase = Describe(shape, nDelay, bForward);
                Require(program.m_nUntagged == 0, "the front end left " +
                                                      std::to_string(program.m_nUntagged) +
                                                      " tracks untagged (" + strCase + ")");
                for (const auto& [pszWho, pRuns] :
                     {std::pair{"one at a time", &alone}, std::pair{"32 at once", &many},
                      std::pair{"the earlier build", &earlier}})
                    if (pRuns->m_nUntagged != 0)
                        notes.push_back(std::string(pszWho) + " (" + strCase +
                                        "): " + std::to_string(pRuns->m_nUntagged) +
                                        " tracks left untagged by its first runs");
                std::printf("| %zu x %zu | %.1f ms | %s | %s | %s | %s | %s |", shape.m_nAlbums,
                            shape.m_nPerAlbum, static_cast<double>(nDelay) / 1000,
                            bForward ? "forwarded" : "kernel", Pair(program).c_str(),
                            Pair(alone).c_str(), Pair(many).c_str(), Ratio(program, many).c_str());
                if (!earlier.Empty())
                    std::printf(" %s | %s |", Pair(earlier).c_str(),
                                Ratio(earlier, program).c_str());
                std::printf("\n");
                std::fflush(stdout);
                // The same for every round trip: counted at the first.
                if (nDelay != delays.front()) continue;
                char szRow[256];
                std::snprintf(szRow, sizeof szRow, "| %zu x %zu | %s | %s | %s | %s |",
                              shape.m_nAlbums, shape.m_nPerAlbum, bForward ? "forwarded" : "kernel",
                              Requests(program).c_str(), Requests(alone).c_str(),
                              Requests(many).c_str());
                requestRows.emplace_back(szRow);
            }
            // How many in flight: the front end held to 8 and 16 beside its 32, and the loop
            // on 8 threads, where the round trip is longest and the locks cost nothing extra.
            if (bQuick || bForward || nDelay != delays.back()) continue;
            for (const SShape shape : shapes) {
                SRuns eight, sixteen, all, loopEight, loopAll;
                for (int r = 0; r < nRounds; ++r) {
                    share.Measure(shape, FrontEnd(8), eight);
                    share.Measure(shape, FrontEnd(16), sixteen);
                    share.Measure(shape, FrontEnd(), all);
                    share.Measure(shape, Loop(8), loopEight);
                    share.Measure(shape, Loop(kLoopThreads), loopAll);
                }
                char szRow[512];
                std::snprintf(szRow, sizeof szRow,
                              "| %zu x %zu | %.1f ms | %s | %s | %s | %s | %s |", shape.m_nAlbums,
                              shape.m_nPerAlbum, static_cast<double>(nDelay) / 1000,
                              Pair(eight).c_str(), Pair(sixteen).c_str(), Pair(all).c_str(),
                              Pair(loopEight).c_str(), Pair(loopAll).c_str());
                inFlightRows.emplace_back(szRow);
            }
        }
    }
    for (const std::string& strNote : notes) std::printf("note: %s\n", strNote.c_str());
    std::printf(
        "\nrequests per track that slowfs served, each a round trip (of them name look-ups); "
        "first run / re-run:\n"
        "| archive | locks | program | one at a time | 32 at once |\n|---|---|---|---|---|\n");
    for (const std::string& strRow : requestRows) std::printf("%s\n", strRow.c_str());
    if (!inFlightRows.empty()) {
        std::printf(
            "\nin flight (locks in the kernel; median of %d; first run / re-run):\n"
            "| archive | round trip | program, 8 | program, 16 | program, 32 | "
            "loop, 8 threads | loop, 32 threads |\n|---|---|---|---|---|---|---|\n",
            nRounds);
        for (const std::string& strRow : inFlightRows) std::printf("%s\n", strRow.c_str());
    }
    std::fflush(stdout);
}
