// How many tracks a run keeps in flight, from what the storage makes it wait.
//
// On a local disk a track's work is a few microseconds of system calls, and handing it to another
// thread and back costs more than the work (a round trip through a thread takes some 25 µs on a
// two-core machine): there the run goes one track at a time on its own thread. On a share every
// operation is a round trip of a millisecond or more; overlapping them pays many times over.
// The gauge tells the two apart by how long each piece of work waits (its wall time less the
// processor time it used), and on a share widens as far as more in flight still shortens the
// time per track.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

class CWidthGauge {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    // A piece that waits longer than this has the run go wide: some ten round trips through a
    // thread, so that the hand-off is a small part of what overlapping saves.
    static constexpr Duration kWideAbove = std::chrono::microseconds(250);
    // Wide, a window of pieces whose middle wait is below this has it go back to one at a time.
    static constexpr Duration kNarrowBelow = std::chrono::microseconds(100);
    // The width it goes wide at: what a slow share rewards at once (measured at 0.2 to 5 ms a
    // round trip, where 128 at once beat 32 and 64 by a third to a half).
    static constexpr std::size_t kFirstWide = 128;
    // Wider is kept only where it shortens the time per track by at least this share.
    static constexpr double kWorthWidening = 0.10;

    // nMost: the widest the file system allows (its descriptors); 1 keeps the run one at a time.
    explicit CWidthGauge(std::size_t nMost) noexcept;

    std::size_t Width() const noexcept { return m_nWidth; }

    // One piece of work taken in (a track, or a batch of a listing): how long it took, and how
    // much of that was the processor's (zero where unknown: then all of it counts as waiting).
    // Gives whether the width changed.
    bool Observe(Duration wall, Duration cpu, Clock::time_point now);

private:
    void SetWidth(std::size_t nWidth, Clock::time_point now);
    std::size_t WindowSize() const noexcept;

    const std::size_t m_nMost;
    std::size_t m_nWidth = 1;
    // Wide: the window of pieces taken in at this width, and the time per piece of the last
    // window at the width below it (to see whether the wider one pays).
    std::vector<Duration> m_waits;
    Clock::time_point m_windowStart;
    std::size_t m_nWindows = 0;     // windows seen at this width
    double m_dNarrowerSeconds = 0;  // seconds per piece at the width before, 0: none
    double m_dWiderTried = 0;       // width last tried above this one and found no better
};
