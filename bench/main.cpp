// The front end against the serial floor (a plain loop of the same operations) side by side (and
// beside an earlier build of it, when ZT_BENCH_BASELINE names one), then the front end alone on
// archives of growing size: time per track and peak memory; then on slow storage, where every
// operation is a round trip, beside the same operations many at once.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_archive.h"
#include "bench_run.h"
#include "slow_storage.h"
#include "sshfs_storage.h"
#include "table_head.h"

namespace {

// The first runs, or the re-runs, of one contender on the local disk.
struct SLocalSamples {
    std::vector<double> m_seconds, m_switches, m_widths;

    void Add(const SSample& sample) {
        m_seconds.push_back(sample.m_dSeconds);
        m_switches.push_back(static_cast<double>(sample.m_nVoluntarySwitches));
        m_widths.push_back(static_cast<double>(sample.m_nWidth));
    }
};

struct SLocalRuns {
    SLocalSamples m_first, m_again;
};

// First run and re-run of the front end beside the serial floor (the same operations, one
// loop), and beside the earlier build where there is one, interleaved so that all meet the same
// machine.
void SideBySide(int nRounds, const std::string& strBaseline) {
    CBenchArchive archive(100, 100, 4096);
    SLocalRuns front, floor, earlier;
    const auto RunPair = [&](const auto& fnRun, SLocalRuns& runs, const char* pszWho) {
        archive.Untag();
        runs.m_first.Add(fnRun());
        Require(archive.CountTagged() == archive.Tracks(),
                std::string(pszWho) + " left tracks untagged");
        runs.m_again.Add(fnRun());
    };
    for (int r = 0; r < nRounds; ++r) {
        RunPair([&] { return RunFrontEnd(archive.Root()); }, front, "the front end");
        RunPair([&] { return RunPlainLoop(archive.Root()); }, floor, "the serial floor");
        if (!strBaseline.empty())
            RunPair([&] { return RunProgram(strBaseline, archive.Root()); }, earlier,
                    "the earlier build");
    }
    std::printf(
        "warm local disk: 100 album folders x 100 tracks of 4 KiB, median of %d interleaved "
        "rounds (goals: front end / serial floor at most 1.10; voluntary context switches in "
        "hundreds)\n",
        nRounds);
    PrintTableHead(
        {"run", "front end", "serial floor", "front end / floor", "voluntary switches", "width"},
        strBaseline, {"earlier build", "its switches", "front end / earlier"});
    const auto Row = [&](const char* pszRun, const SLocalSamples& f, const SLocalSamples& l,
                         const SLocalSamples& e) {
        const double dFront = Median(f.m_seconds), dFloor = Median(l.m_seconds);
        std::printf("| %s | %.1f ms | %.1f ms | %.2f | %.0f | %.0f |", pszRun, dFront * 1e3,
                    dFloor * 1e3, dFront / dFloor, Median(f.m_switches), Median(f.m_widths));
        if (!e.m_seconds.empty())
            std::printf(" %.1f ms | %.0f | %.2f |", Median(e.m_seconds) * 1e3, Median(e.m_switches),
                        dFront / Median(e.m_seconds));
        std::printf("\n");
    };
    Row("first run (untagged)", front.m_first, floor.m_first, earlier.m_first);
    Row("re-run (all tagged)", front.m_again, floor.m_again, earlier.m_again);
    if (!strBaseline.empty()) std::printf("earlier build: %s\n", strBaseline.c_str());
    std::fflush(stdout);
}

void Scale(const std::vector<std::size_t>& sizes, int nRounds) {
    std::printf("\nfront end alone, median of %d rounds\n", nRounds);
    std::printf("%9s %16s %16s %16s %16s\n", "tracks", "first us/track", "re-run us/track",
                "first max KiB", "re-run max KiB");
    for (const std::size_t nTracks : sizes) {
        CBenchArchive archive(nTracks / 100, 100);
        std::vector<double> first, again;
        long nFirstRss = 0, nAgainRss = 0;
        for (int r = 0; r < nRounds; ++r) {
            archive.Untag();
            const SSample a = RunFrontEnd(archive.Root());
            const SSample b = RunFrontEnd(archive.Root());
            first.push_back(a.m_dSeconds);
            again.push_back(b.m_dSeconds);
            nFirstRss = std::max(nFirstRss, a.m_nMaxRssKiB);
            nAgainRss = std::max(nAgainRss, b.m_nMaxRssKiB);
        }
        Require(archive.CountTagged() == archive.Tracks(), "front end left tracks untagged");
        const auto n = static_cast<double>(nTracks);
        std::printf("%9zu %16.2f %16.2f %16ld %16ld\n", nTracks, Median(first) / n * 1e6,
                    Median(again) / n * 1e6, nFirstRss, nAgainRss);
        std::fflush(stdout);
    }
}

// One album of many entries, each a dangling link with a long name (what a hostile archive of a
// few megabytes unpacks to): the run's peak memory must not grow with the album.
void OneLargeAlbum(const std::vector<std::size_t>& sizes) {
    std::printf("\none album of dangling links with 240-byte names, front end's peak memory\n");
    std::printf("%9s %12s %14s\n", "entries", "max KiB", "us/entry");
    const char* pszTmp = std::getenv("TMPDIR");
    long nLeast = 0, nMost = 0;
    for (const std::size_t nEntries : sizes) {
        std::string strRoot = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-bench-XXXXXX";
        Require(::mkdtemp(strRoot.data()) != nullptr, "mkdtemp failed");
        const std::string strAlbum = strRoot + "/Album";
        std::filesystem::create_directory(strAlbum);
        const std::string strPadding(226, 'x');
        for (std::size_t i = 0; i < nEntries; ++i) {
            std::string strName = strAlbum;
            strName.append("/").append(std::to_string(1000000 + i)).append(" - ");
            strName.append(strPadding).append(".mp3");
            Require(::symlink("nowhere", strName.c_str()) == 0, "symlink failed");
        }
        // Every entry cannot be opened: the run says so and exits 1, tagging nothing.
        const SSample sample = RunProgram(ZT_CLI_PATH, strRoot);
        std::error_code ec;
        std::filesystem::remove_all(strRoot, ec);
        Require(sample.m_nExitStatus == 1, "the front end did not end as it must (exit status " +
                                               std::to_string(sample.m_nExitStatus) + ")");
        nLeast = nLeast == 0 ? sample.m_nMaxRssKiB : std::min(nLeast, sample.m_nMaxRssKiB);
        nMost = std::max(nMost, sample.m_nMaxRssKiB);
        std::printf("%9zu %12ld %14.2f\n", nEntries, sample.m_nMaxRssKiB,
                    sample.m_dSeconds / static_cast<double>(nEntries) * 1e6);
        std::fflush(stdout);
    }
    std::printf("largest / smallest peak: %.2f\n",
                static_cast<double>(nMost) / static_cast<double>(nLeast));
}

}  // namespace

int main(int argc, char** argv) {
    // --quick: a smaller, faster pass, to see that the benchmark works; --local: the local
    // disk's side-by-side table alone, as a full pass measures it (to measure it again on a
    // quiet machine).
    const bool bQuick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool bLocal = argc > 1 && std::strcmp(argv[1], "--local") == 0;
    // An earlier build of the front end to stand beside this one, if any.
    const char* pszBaseline = std::getenv("ZT_BENCH_BASELINE");
    const std::string strBaseline = pszBaseline != nullptr ? pszBaseline : "";
    // How long each part took, so that the README can say what a pass costs.
    std::string strTimes;
    const auto start = std::chrono::steady_clock::now();
    auto partStart = start;
    const auto Part = [&](const char* pszPart, const auto& fnPart) {
        fnPart();
        const auto now = std::chrono::steady_clock::now();
        char sz[64];
        std::snprintf(sz, sizeof sz, "%s%s %.0f s", strTimes.empty() ? "" : ", ", pszPart,
                      std::chrono::duration<double>(now - partStart).count());
        strTimes += sz;
        partStart = now;
    };
    try {
        Part("local disk", [&] { SideBySide(bQuick ? 1 : 9, strBaseline); });
        if (bLocal) return 0;
        Part("scale", [&] {
            if (bQuick)
                Scale({1000, 10000}, 1);
            else
                Scale({1000, 10000, 100000}, 3);
        });
        Part("one large album", [&] {
            if (bQuick)
                OneLargeAlbum({1000, 10000});
            else
                OneLargeAlbum({1000, 200000, 1000000});
        });
        Part("slowfs", [&] { SlowStorage(bQuick, strBaseline); });
        Part("sshfs", [&] { SshfsStorage(bQuick, strBaseline); });
        std::printf("\nzt-bench took %.0f s: %s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    strTimes.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
