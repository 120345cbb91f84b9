// Taking back what a tagging run wrote, and nothing else.
#pragma once

#include "walk.h"

// The removal's action on one track: a track whose last 128 bytes are the very block a run
// would append to it under its present name, and which without them is a track a run would tag
// with that block, is cut back by exactly those 128 bytes ("removed"). It holds the track as a
// write does (one handle under the exclusive lock from the check to the cut): the file is either
// as it was or exactly one block shorter, whatever fails. Any other block is left alone
// ("notOurs"); a track without one is "untagged".
CTrackResult RemoveTag(const CTrack& track);

// The same judgement with the same openings, nothing written ("removed" for a block that would
// be taken off).
CTrackResult CheckRemoval(const CTrack& track);

// The removal: RemoveTag, undone by putting the block back on a track still one block shorter.
extern const CTrackAction kRemoval;
// Its dry run: CheckRemoval, which changes nothing.
extern const CTrackAction kRemovalDryRun;
