#include "tag_removal.h"

#include <cstdint>

#include "../platform/file.h"
#include "id3v1.h"
#include "tagging.h"

namespace {

// What a removal does before it cuts, on one handle held from the check to the cut. Gives
// "removed" with the file held writable at result.nLength; any other outcome with it closed.
CTrackResult ClaimOurBlock(const CTrack& track, CFile& file) {
    if (!file.Open(track.Path(), CFile::EMode::update, track.hAlbum))
        return Unopenable(file.GetOpenError());
    CTrackResult result{ETrackOutcome::untagged, SongTitle(TrackTitle(track.strEntryName))};
    result.bOtherNames = file.GetLinkCount() > 1;
    const ETrackEnd eEnd = HasTag(file, result.nLength);
    // Changed under the run: a cut at the length measured would take another writer's bytes.
    if (eEnd == ETrackEnd::grown) {
        file.Close();
        return Unopenable(kChangedMeanwhile);
    }
    if (eEnd == ETrackEnd::tagged)
        result.eOutcome = EndsInOurBlock(file, result.nLength, result.strSongTitle)
                              ? ETrackOutcome::removed
                              : ETrackOutcome::notOurs;
    if (result.eOutcome == ETrackOutcome::removed && file.IsWritable()) return result;
    file.Close();
    // A track that may only be read fails as its opening for writing would.
    return result.eOutcome == ETrackOutcome::removed ? Unopenable(kOnlyReadable) : result;
}

}  // namespace

CTrackResult RemoveTag(const CTrack& track) {
    CFile file;
    CTrackResult result = ClaimOurBlock(track, file);
    if (result.eOutcome != ETrackOutcome::removed) return result;
    // One change of length: it takes effect whole or not at all. Once it has, a failing close
    // leaves the file one block shorter, which is a whole track too; nothing is put back, since
    // a second write could fail half-way.
    file.SetLength(result.nLength - kTagBlockSize);
    result.bChanged = true;
    file.Close();
    return result;
}

CTrackResult CheckRemoval(const CTrack& track) {
    CFile file;
    CTrackResult result = ClaimOurBlock(track, file);
    file.Abort();
    return result;
}

namespace {

void PutTagBack(const CTrack& track, const CTrackResult& result) noexcept {
    UndoOnTrack(track, [&](CFile& file) {
        // Still exactly one block shorter than the removal found it.
        if (result.nLength >= kTagBlockSize && file.GetLength() == result.nLength - kTagBlockSize)
            AppendTag(file, file.GetLength(), result.strSongTitle);
    });
}

}  // namespace

const CTrackAction kRemoval{RemoveTag, PutTagBack};
const CTrackAction kRemovalDryRun{CheckRemoval, nullptr};
