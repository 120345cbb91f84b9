#include <cstdint>

#include "../platform/codepage.h"
#include "../platform/file.h"
#include "../platform/message.h"
#include "id3v1.h"
#include "tagging.h"

namespace {

constexpr std::size_t kTrackNumberPrefix = 5;  // "01 - "

// What a run does before it writes. One handle from the check to the write: the lock is never
// let go in between, so neither another program nor our own lock (which a network share may
// drop late) comes between. Gives "appended" with the file held writable at result.nLength;
// any other outcome with the file closed.
CTrackResult ClaimUntagged(const CTrack& track, CFile& file) {
    if (!file.Open(track.Path(), CFile::EMode::update, track.hAlbum))
        return Unopenable(file.GetOpenError());
    CTrackResult result{ETrackOutcome::alreadyTagged, SongTitle(TrackTitle(track.strEntryName))};
    result.bOtherNames = file.GetLinkCount() > 1;
    const ETrackEnd eEnd = HasTag(file, result.nLength);
    if (eEnd == ETrackEnd::tagged) {
        file.Close();
        return result;
    }
    // Changed under the run, as a track another program holds: left to it.
    if (eEnd == ETrackEnd::grown) {
        file.Close();
        return Unopenable(kChangedMeanwhile);
    }
    // A track that may only be read fails as its opening for writing would.
    if (!file.IsWritable()) {
        file.Close();
        return Unopenable(kOnlyReadable);
    }
    result.eOutcome = ETrackOutcome::appended;
    return result;
}

}  // namespace

CTrackResult TagTrack(const CTrack& track) {
    CFile file;
    CTrackResult result = ClaimUntagged(track, file);
    if (result.eOutcome == ETrackOutcome::appended) {
        AppendTag(file, result.nLength, result.strSongTitle);
        result.bChanged = true;
    }
    return result;
}

CTrackResult CheckTrack(const CTrack& track) {
    CFile file;
    CTrackResult result = ClaimUntagged(track, file);
    // Held as the run holds it, so the answer is the run's own; released with nothing written.
    file.Abort();
    return result;
}

void CRunReport::OnTrack(const CTrack& /*track*/, const CTrackResult& result) {
    switch (result.eOutcome) {
        case ETrackOutcome::unopenable:
            ShowMessage(std::string(kTextFileNotFound));
            break;
        case ETrackOutcome::alreadyTagged:
        case ETrackOutcome::appended:
            g_bTagsPresent = true;
            break;
        default:
            break;
    }
}

void CRunReport::OnListingFailed(const std::string& /*strAlbum*/, SysError /*nError*/) {
    ShowMessage(std::string(kTextFileNotFound));
}

std::string TrackTitle(std::string_view strEntryName) {
    return std::string(strEntryName.substr(0, strEntryName.rfind('.')));
}

std::string SongTitle(std::string_view strTrackTitle) {
    // Converted first, so that every count is in the bytes the tag will hold.
    const std::string strTitle = Utf8ToCp1251(strTrackTitle);
    return strTitle.size() > kTrackNumberPrefix ? strTitle.substr(kTrackNumberPrefix) : "";
}

void UndoOnTrack(const CTrack& track, const std::function<void(CFile& file)>& fnUndo) noexcept {
    try {
        CFile file;
        if (!file.Open(track.Path(), CFile::EMode::update, track.hAlbum) || !file.IsWritable())
            return;
        fnUndo(file);
        file.Close();
    } catch (const CFileException&) {
        // The failure that brought the undo about is what the user hears of.
    }
}

namespace {

void UntagTrack(const CTrack& track, const CTrackResult& result) noexcept {
    UndoOnTrack(track,
                [&](CFile& file) { TakeBackTag(file, result.nLength, result.strSongTitle); });
}

}  // namespace

const CTrackAction kTagging{TagTrack, UntagTrack};
const CTrackAction kTaggingDryRun{CheckTrack, nullptr};
