/*
 * Keeps a run's stop request and its two progress counts in process-wide atomics, so a front end
 * on any thread, or a signal handler for the stop, can use them while the walk runs. The walking
 * thread adds to the counts, RunProgress reads them, and ResetRunProgress zeroes them. Relaxed
 * order suffices, since no other data is published through them.
 */
#include "run_control.h"

#include <atomic>

#include "run_progress.h"

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_bStopRequested{false};
// Fails the build on a platform where the flag could take a lock.
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<std::uint64_t> g_nTracksTold{0};
std::atomic<std::uint64_t> g_nAlbumsDone{0};

}  // namespace

void RequestStop() noexcept { g_bStopRequested.store(true, std::memory_order_relaxed); }

bool StopRequested() noexcept { return g_bStopRequested.load(std::memory_order_relaxed); }

void ClearStopRequest() noexcept { g_bStopRequested.store(false, std::memory_order_relaxed); }

SRunProgress RunProgress() noexcept {
    // The two loads are separate, so one reading may pair counts taken a moment apart.
    return {g_nTracksTold.load(std::memory_order_relaxed),
            g_nAlbumsDone.load(std::memory_order_relaxed)};
}

void ResetRunProgress() noexcept {
    g_nTracksTold.store(0, std::memory_order_relaxed);
    g_nAlbumsDone.store(0, std::memory_order_relaxed);
}

void CountTrackTold() noexcept { g_nTracksTold.fetch_add(1, std::memory_order_relaxed); }

void CountAlbumDone() noexcept { g_nAlbumsDone.fetch_add(1, std::memory_order_relaxed); }
