// Runs on a share, as the slow-storage tables time them: every first run gets a fresh untagged
// archive, made in the share's backing folder and not timed, and a fresh mount over it; the first
// run and the re-run go through the mount, and the share counts its requests meanwhile.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench_run.h"

struct SShape {
    std::size_t m_nAlbums;
    std::size_t m_nPerAlbum;

    std::size_t Tracks() const noexcept { return m_nAlbums * m_nPerAlbum; }
};

constexpr double kNotCounted = std::numeric_limits<double>::quiet_NaN();

// What a share counted in one run (kNotCounted where it does not count that).
struct SShareCounts {
    double m_dRequests = kNotCounted;  // requests per track, each a round trip
    double m_dLookups = kNotCounted;   // of them name look-ups, per track
    double m_dInFlight = kNotCounted;  // requests in flight, on average over the run
};

// A share mounted over its backing folder, for one measurement.
class CMountedShare {
public:
    virtual ~CMountedShare() = default;
    virtual const std::string& Point() const = 0;
    // Around one timed run of dSeconds over nTracks.
    virtual void StartCounting() = 0;
    virtual SShareCounts Counted(double dSeconds, std::size_t nTracks) = 0;
};

using MountShare = std::function<std::unique_ptr<CMountedShare>(const std::string& strBacking)>;
using RunIn = std::function<SSample(const std::string& strDir)>;

// The front end under test; an earlier build of it; the same operations nWidth at once.
RunIn FrontEnd();
RunIn Program(const std::string& strProgram);
RunIn Loop(std::size_t nWidth);

// A folder in $TMPDIR that goes with all it holds.
class CScratchFolder {
public:
    CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    ~CScratchFolder();
    const std::string& Path() const noexcept { return m_strPath; }

private:
    std::string m_strPath;
};

// The first runs and re-runs of one contender, the widths it settled on, what its first runs
// left untagged, and what the share counted in its last first run and re-run.
struct SRuns {
    std::vector<double> m_first, m_again;
    std::vector<double> m_firstWidths, m_againWidths;
    std::size_t m_nUntagged = 0;
    SShareCounts m_firstCounts, m_againCounts;

    bool Empty() const noexcept { return m_first.empty(); }
};

// One measurement: a fresh archive of 64 KiB tracks in strBacking, a fresh mount, a first run and
// a re-run.
void Measure(const MountShare& fnMount, const std::string& strBacking, SShape shape,
             const RunIn& fnRun, SRuns& runs);

// Table cells, first run / re-run: "0.123 s / 0.045 s", "0.69 / 1.07", "1 / 1", "9.8 / 7.6".
std::string Times(const SRuns& runs);
std::string Ratio(const SRuns& runs, const SRuns& to);
std::string Widths(const SRuns& runs);
std::string Counts(const SRuns& runs, double SShareCounts::*pCount);
// "20 x 12"
std::string ShapeText(SShape shape);
std::string RoundTripText(long nMicros);
// A note where a contender's first runs left tracks untagged, for the lines under a table.
void NoteUntagged(const std::string& strWho, const SRuns& runs, const std::string& strCase,
                  std::vector<std::string>& notes);
