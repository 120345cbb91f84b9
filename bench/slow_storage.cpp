/*
 * Produces the slow-storage tables. For each round trip, locking choice and archive shape,
 * MeasureRow times the front end, plain loops at each width in kWidths, an optional earlier build
 * and, where it fits, a one-at-a-time loop; each measurement gets a fresh archive and a fresh
 * slowfs mount that counts the requests it serves. SlowStorage first mounts a probe so it can give
 * up early where FUSE is unavailable. It then prints one timing row per case and shape as each
 * finishes, collecting notes and request-count rows to print after the timing table.
 */
#include "slow_storage.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "share_runs.h"
#include "slowfs_mount.h"
#include "table_head.h"

namespace {

// The widths the same operations run at beside the program; the last is the yardstick.
constexpr std::size_t kWidths[] = {32, 64, 128};
// Number of entries in kWidths; it sizes SRow::m_wide and bounds every loop over it.
constexpr std::size_t kWidthCount = sizeof kWidths / sizeof kWidths[0];

// slowfs over the backing folder; it counts the requests it serves.
class CSlowfsShare final : public CMountedShare {
public:
    // The slowfs mount is made here and held in m_mount for the object's life.
    CSlowfsShare(const std::string& strBacking, const SSlowShare& share)
        : m_mount(strBacking, share) {}
    const std::string& Point() const override { return m_mount.Point(); }
    void StartCounting() override { m_mount.ResetCounters(); }
    // dSeconds is unused, so requests in flight are never reported. The per-track figures divide
    // the slowfs counters by nTracks: for example, 1824 delayed requests over 240 tracks gives
    // 7.6.
    SShareCounts Counted(double /*dSeconds*/, std::size_t nTracks) override {
        auto counters = m_mount.Counters();
        const auto n = static_cast<double>(nTracks);
        // Requests that waited their round trip: all but the kernel's one-way forgets.
        return {static_cast<double>(counters["delayed"]) / n,
                static_cast<double>(counters["lookup"]) / n, kNotCounted};
    }

private:
    CSlowfsMount m_mount;
};

struct SCase {
    long m_nDelayMicros;
    // Whether slowfs forwards locks instead of leaving them to the kernel.
    bool m_bForwardLocks;

    std::string LocksText() const { return m_bForwardLocks ? "forwarded" : "kernel"; }
};

// One row: every contender on one archive at one round trip.
struct SRow {
    SRuns m_program, m_alone, m_earlier;
    // One entry per width in kWidths, in the same order.
    SRuns m_wide[kWidthCount];
};

// One at a time is measured once; where that alone would take minutes it is left out.
bool OneAtATimeInReach(SShape shape, long nDelayMicros) {
    // Track count times the round trip in microseconds must be at most 2.5 s. For example, 240
    // tracks at 5000 µs is 1.2 s and is kept, while 2000 tracks at 5000 µs is 10 s and is left
    // out.
    return static_cast<double>(shape.Tracks()) * static_cast<double>(nDelayMicros) <= 2.5e6;
}

SRow MeasureRow(const std::string& strBacking, SCase c, SShape shape, int nRounds,
                const std::string& strBaseline) {
    // Every Measure call gets its own slowfs mount from this, with the case's round trip and
    // locking.
    const MountShare fnMount = [c](const std::string& strSource) {
        return std::make_unique<CSlowfsShare>(strSource,
                                              SSlowShare{c.m_nDelayMicros, c.m_bForwardLocks});
    };
    SRow row;
    // Each round measures every contender once, in turn, adding one sample to each SRuns; the
    // medians are later taken across the rounds.
    for (int r = 0; r < nRounds; ++r) {
        Measure(fnMount, strBacking, shape, FrontEnd(), row.m_program);
        for (std::size_t i = 0; i < kWidthCount; ++i)
            Measure(fnMount, strBacking, shape, Loop(kWidths[i]), row.m_wide[i]);
        // The earlier build is measured only when a baseline is given; otherwise m_earlier stays
        // empty and its columns are not printed.
        if (!strBaseline.empty())
            Measure(fnMount, strBacking, shape, Program(strBaseline), row.m_earlier);
    }
    // This sits outside the rounds, so one at a time gets at most one measurement.
    if (OneAtATimeInReach(shape, c.m_nDelayMicros))
        Measure(fnMount, strBacking, shape, Loop(1), row.m_alone);
    return row;
}

// "7.6 (1.1) / 6.6 (1.1)": requests per track (of them look-ups), first run / re-run.
std::string Requests(const SRuns& runs) {
    // A contender that was never measured, such as one at a time when it is left out.
    if (runs.Empty()) return "-";
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.1f (%.1f) / %.1f (%.1f)", runs.m_firstCounts.m_dRequests,
                  runs.m_firstCounts.m_dLookups, runs.m_againCounts.m_dRequests,
                  runs.m_againCounts.m_dLookups);
    return sz;
}

}  // namespace

void SlowStorage(bool bQuick, const std::string& strBaseline) {
    // Three rounds unless quick; the printed medians are taken over these rounds.
    const int nRounds = bQuick ? 1 : 3;
    std::vector<SCase> cases{{200, false}};
    std::vector<SShape> shapes{{20, 12}};
    if (!bQuick) {
        // Round trips of 200, 1000 and 5000 µs with kernel locks, plus 1000 µs with forwarded
        // locks; each case runs on both shapes.
        cases = {{200, false}, {1000, false}, {5000, false}, {1000, true}};
        shapes.push_back({100, 20});
    }
    // One backing folder serves every measurement, and each Measure builds its fresh archive
    // inside it.
    const CScratchFolder backing;
    try {
        // A throwaway mount with no delay, dropped at once, used only to learn whether FUSE can be
        // mounted here; if it fails, the reason is printed and no table is produced.
        const CSlowfsMount probe(backing.Path(), 0, false);
    } catch (const std::runtime_error& e) {
        std::printf("\nslow storage: passed over, FUSE cannot be mounted here: %s\n", e.what());
        return;
    }
    std::printf(
        "\nslow storage: slowfs, 64 KiB tracks, a fresh untagged copy and mount for every first "
        "run; first run / re-run, median of %d rounds (one at a time: one each); goal: program "
        "/ 128 at once at most 1.15\n",
        nRounds);
    PrintTableHead({"archive", "round trip", "locks", "program", "its width", "one at a time",
                    "32 at once", "64 at once", "128 at once", "program / 128 at once"},
                   strBaseline, {"earlier build", "its width", "earlier / program"});
    std::vector<std::string> notes, requestRows;
    for (const SCase c : cases) {
        for (const SShape shape : shapes) {
            const SRow row = MeasureRow(backing.Path(), c, shape, nRounds, strBaseline);
            const std::string strCase = ShapeText(shape) + ", " + RoundTripText(c.m_nDelayMicros) +
                                        ", locks " + c.LocksText();
            // Only the front end must tag every track in its first runs; the other contenders just
            // get notes.
            Require(row.m_program.m_nUntagged == 0, "the front end left " +
                                                        std::to_string(row.m_program.m_nUntagged) +
                                                        " tracks untagged (" + strCase + ")");
            NoteUntagged("one at a time", row.m_alone, strCase, notes);
            for (std::size_t i = 0; i < kWidthCount; ++i)
                NoteUntagged(std::to_string(kWidths[i]) + " at once", row.m_wide[i], strCase,
                             notes);
            NoteUntagged("the earlier build", row.m_earlier, strCase, notes);
            if (row.m_alone.Empty())
                notes.push_back("one at a time left out at " + strCase + ": " +
                                std::to_string(shape.Tracks()) +
                                " tracks one at a time would take minutes");
            // Times returns a temporary that lives until the end of the full expression, so its
            // c_str stays valid while printf runs.
            std::printf("| %s | %s | %s | %s | %s | %s |", ShapeText(shape).c_str(),
                        RoundTripText(c.m_nDelayMicros).c_str(), c.LocksText().c_str(),
                        Times(row.m_program).c_str(), Widths(row.m_program).c_str(),
                        row.m_alone.Empty() ? "-" : Times(row.m_alone).c_str());
            for (const SRuns& wide : row.m_wide) std::printf(" %s |", Times(wide).c_str());
            // A ratio below 1 means the program was faster than 128 at once; the goal printed in
            // the heading is at most 1.15.
            std::printf(" %s |", Ratio(row.m_program, row.m_wide[kWidthCount - 1]).c_str());
            // The baseline columns appear only when an earlier build was measured, matching the
            // extra head columns.
            if (!row.m_earlier.Empty())
                std::printf(" %s | %s | %s |", Times(row.m_earlier).c_str(),
                            Widths(row.m_earlier).c_str(),
                            Ratio(row.m_earlier, row.m_program).c_str());
            std::printf("\n");
            std::fflush(stdout);
            // The same at every round trip: counted once for each way of locking.
            if (c.m_nDelayMicros != cases.front().m_nDelayMicros && !c.m_bForwardLocks) continue;
            std::vector<std::string> cells{ShapeText(shape), c.LocksText(), Requests(row.m_program),
                                           Requests(row.m_alone)};
            for (const SRuns& wide : row.m_wide) cells.push_back(Requests(wide));
            std::string strRow = "|";
            for (const std::string& strCell : cells)
                strRow.append(" ").append(strCell).append(" |");
            requestRows.push_back(strRow);
        }
    }
    // The notes are printed between the timing table and the request table.
    for (const std::string& strNote : notes) std::printf("note: %s\n", strNote.c_str());
    std::printf(
        "\nrequests per track that slowfs served, each a round trip (of them name look-ups); "
        "first run / re-run:\n");
    PrintTableHead(
        {"archive", "locks", "program", "one at a time", "32 at once", "64 at once", "128 at once"},
        "", {});
    for (const std::string& strRow : requestRows) std::printf("%s\n", strRow.c_str());
    std::fflush(stdout);
}
