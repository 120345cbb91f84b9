// The walk's side of the progress that run_control.h shows: only the walking thread counts.
#pragma once

void CountTrackTold() noexcept;
void CountAlbumDone() noexcept;
