// The front end against a plain loop of the system calls it needs, side by side (and beside an
// earlier build of it, when ZT_BENCH_BASELINE names one), then the front end alone on archives of
// growing size: time per track and peak memory; then the same on slow storage, where every
// operation is a round trip.
#include <unistd.h>

#include <algorithm>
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

namespace {

// First run and re-run, front end and loop (and the earlier build) interleaved so that all meet
// the same machine.
void SideBySide(int nRounds, const std::string& strBaseline) {
    CBenchArchive archive(100, 100);
    std::vector<double> frontFirst, frontAgain, loopFirst, loopAgain, baseFirst, baseAgain;
    const auto RunPair = [&](const auto& fnRun, std::vector<double>& first,
                             std::vector<double>& again, const char* pszWho) {
        archive.Untag();
        first.push_back(fnRun().m_dSeconds);
        Require(archive.CountTagged() == archive.Tracks(),
                std::string(pszWho) + " left tracks untagged");
        again.push_back(fnRun().m_dSeconds);
    };
    for (int r = 0; r < nRounds; ++r) {
        RunPair([&] { return RunFrontEnd(archive.Root()); }, frontFirst, frontAgain, "front end");
        RunPair([&] { return RunPlainLoop(archive.Root()); }, loopFirst, loopAgain, "plain loop");
        if (!strBaseline.empty())
            RunPair([&] { return RunProgram(strBaseline, archive.Root()); }, baseFirst, baseAgain,
                    "the earlier build");
    }
    const auto n = static_cast<double>(archive.Tracks());
    std::printf("100 albums x 100 tracks, median of %d rounds\n", nRounds);
    std::printf("%-22s %12s %12s %7s %14s %14s", "run", "front end ms", "plain ms", "ratio",
                "front tracks/s", "plain tracks/s");
    if (!strBaseline.empty()) std::printf(" %12s %9s", "earlier ms", "new/old");
    std::printf("\n");
    const auto Row = [&](const char* pszRun, const std::vector<double>& front,
                         const std::vector<double>& loop, const std::vector<double>& base) {
        const double dFront = Median(front), dLoop = Median(loop);
        std::printf("%-22s %12.1f %12.1f %7.2f %14.0f %14.0f", pszRun, dFront * 1e3, dLoop * 1e3,
                    dFront / dLoop, n / dFront, n / dLoop);
        if (!base.empty()) std::printf(" %12.1f %9.2f", Median(base) * 1e3, dFront / Median(base));
        std::printf("\n");
    };
    Row("first run (untagged)", frontFirst, loopFirst, baseFirst);
    Row("re-run (all tagged)", frontAgain, loopAgain, baseAgain);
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
            const std::string strName =
                strAlbum + "/" + std::to_string(1000000 + i) + " - " + strPadding + ".mp3";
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
    std::printf("largest / smallest peak: %.2f\n", static_cast<double>(nMost) / nLeast);
}

}  // namespace

int main(int argc, char** argv) {
    // --quick: a smaller, faster pass, to see that the benchmark works.
    const bool bQuick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // An earlier build of the front end to stand beside this one, if any.
    const char* pszBaseline = std::getenv("ZT_BENCH_BASELINE");
    const std::string strBaseline = pszBaseline != nullptr ? pszBaseline : "";
    try {
        SideBySide(bQuick ? 1 : 5, strBaseline);
        if (bQuick)
            Scale({1000, 10000}, 1);
        else
            Scale({1000, 10000, 100000}, 3);
        if (bQuick)
            OneLargeAlbum({1000, 10000});
        else
            OneLargeAlbum({1000, 200000, 1000000});
        SlowStorage(bQuick, strBaseline);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zt-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
