// The yardstick: the system calls a tagging run needs, in a plain loop with nothing around them.
#pragma once

#include <cstddef>

// In the current directory, as the front end worked when it did one thing at a time: lists its
// folders and their "*.mp3" entries and, per track, opens, locks, measures and reads 3 bytes at
// length - 128, then closes; an untagged track is then opened, locked, measured, written 128 bytes
// at its end and closed. With nThreads > 1 the album folders are shared out over that many
// threads, each doing its albums' tracks one at a time. Gives the number of tracks visited.
std::size_t PlainLoop(std::size_t nThreads = 1);
