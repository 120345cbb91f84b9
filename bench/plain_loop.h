// The yardstick: the operations a tagging run makes, in a plain loop with nothing around them.
#pragma once

#include <cstddef>

// In the current directory, the very operations the engine makes, and no others: the archive
// folder and each album folder opened (openat, O_DIRECTORY | O_NOFOLLOW), fdopendir, each album
// folder fstat, listed; per "*.mp3" entry an O_PATH | O_NOFOLLOW opening through the album's
// handle, fstat (regular files only), the file opened for reading and writing through
// /proc/self/fd (for reading where it may not be written), the path handle closed, flock
// (exclusive, without waiting), statx (AT_STATX_FORCE_SYNC), a read of 129 bytes at length - 128
// (the block's place and one byte past the end; a short read is asked once more for the rest,
// as the engine's read does), for an untagged track the 128-byte block written at the length,
// close.
//
// nWidth threads share the work: the album folders to list and the tracks listed, tracks first,
// in listing order, so that up to nWidth operations are in flight. With nWidth 1 it is one loop
// on the calling thread. Gives the number of tracks visited.
std::size_t PlainLoop(std::size_t nWidth = 1);
