// The walk's side of the progress that run_control.h shows: only the walking thread counts.
#pragma once

// A run begins: nothing told yet.
void StartProgress() noexcept;
void CountTrackTold() noexcept;
void CountAlbumDone() noexcept;
