// A run seen and steered from outside it: how far it got, and a request that it stop. For a
// front end that shows progress as a run goes and lets the user stop it (a window's question, a
// signal). Everything here may be called from any thread; RequestStop from a signal handler too.
#pragma once

#include <cstdint>

// Asks the run under way, or the next one, to stop at the next track boundary in listing order:
// what was told stays as the run left it, what was done after it is taken back.
void RequestStop() noexcept;
// Whether a stop was asked for since the last ClearStopRequest.
bool StopRequested() noexcept;
void ClearStopRequest() noexcept;

// How far the run under way (or the latest one) got: the tracks told, and the album folders done.
struct SRunProgress {
    std::uint64_t nTracks = 0;
    std::uint64_t nAlbums = 0;
};
SRunProgress RunProgress() noexcept;
// Nothing told yet: a run does it as it begins; a front end that shows the figures before its
// run has begun (on another thread) does it first, so as not to show the previous run's.
void ResetRunProgress() noexcept;
