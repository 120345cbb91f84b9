/*
 * Builds the callables that run a contender in a folder, owns a scratch folder that is removed
 * with its contents, and times one measurement: a freshly built archive, one fresh mount over it,
 * a first run, then a re-run. Measure appends each run's seconds and width to an SRuns but
 * overwrites its counts, so after several calls the vectors hold every round while the counts hold
 * only the last. The text helpers then turn those vectors into table cells by their medians, first
 * run before the slash and re-run after it.
 */
#include "share_runs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "bench_archive.h"

namespace {

// Size of every track in the archives Measure builds: 64 KiB.
constexpr std::size_t kTrackBytes = std::size_t{64} * 1024;

std::string Seconds(double d) {
    char sz[32];
    // Fewer decimals as the time grows: 12.34 prints "12.3 s", 1.234 prints "1.23 s" and 0.1234
    // prints "0.123 s".
    std::snprintf(sz, sizeof sz, d >= 10 ? "%.1f s" : d >= 1 ? "%.2f s" : "%.3f s", d);
    return sz;
}

// pszFormat must take exactly two doubles, and the result is cut to 63 characters.
std::string Slashed(const char* pszFormat, double dFirst, double dAgain) {
    char sz[64];
    std::snprintf(sz, sizeof sz, pszFormat, dFirst, dAgain);
    return sz;
}

}  // namespace

RunIn FrontEnd() {
    return [](const std::string& strDir) { return RunFrontEnd(strDir); };
}

RunIn Program(const std::string& strProgram) {
    // strProgram is captured by value, so the callable does not depend on the caller's string.
    return [strProgram](const std::string& strDir) { return RunProgram(strProgram, strDir); };
}

RunIn Loop(std::size_t nWidth) {
    return [nWidth](const std::string& strDir) { return RunPlainLoop(strDir, nWidth); };
}

CScratchFolder::CScratchFolder() {
    const char* pszTmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template is built in
    // m_strPath and its own buffer is passed.
    m_strPath = std::string(pszTmp != nullptr ? pszTmp : "/tmp") + "/zt-bench-share-XXXXXX";
    if (::mkdtemp(m_strPath.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
}

CScratchFolder::~CScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_strPath, ec);
}

void Measure(const MountShare& fnMount, const std::string& strBacking, SShape shape,
             const RunIn& fnRun, SRuns& runs) {
    // The archive is declared before the mount, so the mount is destroyed first when Measure
    // returns.
    const CBenchArchive archive(shape.m_nAlbums, shape.m_nPerAlbum, kTrackBytes, strBacking);
    // A mount each: the share's server holds what it learnt of every file, spent copies too.
    const std::unique_ptr<CMountedShare> pMount = fnMount(strBacking);
    // The runs work on the archive's folder as seen through the mount, not on strBacking directly.
    const std::string strDir = pMount->Point() + "/" + archive.Name();
    // Counting restarts right before each run, so each set of counts covers that run only; Counted
    // scales them by that run's seconds and the archive's track count.
    const auto Timed = [&](std::vector<double>& times, std::vector<double>& widths,
                           SShareCounts& counts) {
        pMount->StartCounting();
        const SSample sample = fnRun(strDir);
        counts = pMount->Counted(sample.m_dSeconds, archive.Tracks());
        times.push_back(sample.m_dSeconds);
        widths.push_back(static_cast<double>(sample.m_nWidth));
    };
    Timed(runs.m_first, runs.m_firstWidths, runs.m_firstCounts);
    // This is checked between the two runs. It adds up, across calls, the tracks the first run
    // left untagged; the re-run is never checked.
    runs.m_nUntagged += archive.Tracks() - archive.CountTagged();
    Timed(runs.m_again, runs.m_againWidths, runs.m_againCounts);
}

std::string Times(const SRuns& runs) {
    // Each side is the median of every round recorded so far.
    return Seconds(Median(runs.m_first)) + " / " + Seconds(Median(runs.m_again));
}

std::string Ratio(const SRuns& runs, const SRuns& to) {
    // Each side is divided by the same side of to. For example, a program first run of 0.9 s
    // against 1.3 s gives 0.69.
    return Slashed("%.2f / %.2f", Median(runs.m_first) / Median(to.m_first),
                   Median(runs.m_again) / Median(to.m_again));
}

std::string Widths(const SRuns& runs) {
    return Slashed("%.0f / %.0f", Median(runs.m_firstWidths), Median(runs.m_againWidths));
}

// pCount picks one SShareCounts field, for example &SShareCounts::m_dLookups. The cell is "-" when
// either run did not count that field, since it is then NaN.
std::string Counts(const SRuns& runs, double SShareCounts::*pCount) {
    const double dFirst = runs.m_firstCounts.*pCount, dAgain = runs.m_againCounts.*pCount;
    if (std::isnan(dFirst) || std::isnan(dAgain)) return "-";
    return Slashed("%.1f / %.1f", dFirst, dAgain);
}

std::string ShapeText(SShape shape) {
    return std::to_string(shape.m_nAlbums) + " x " + std::to_string(shape.m_nPerAlbum);
}

std::string RoundTripText(long nMicros) {
    char sz[32];
    // %g drops trailing zeros: 200 micros gives "0.2 ms" and 5000 gives "5 ms".
    std::snprintf(sz, sizeof sz, "%g ms", static_cast<double>(nMicros) / 1000);
    return sz;
}

void NoteUntagged(const std::string& strWho, const SRuns& runs, const std::string& strCase,
                  std::vector<std::string>& notes) {
    // Adds nothing when no track was left untagged, which includes a contender that was never
    // measured.
    if (runs.m_nUntagged != 0)
        notes.push_back(strWho + " (" + strCase + "): " + std::to_string(runs.m_nUntagged) +
                        " tracks left untagged by its first runs");
}
