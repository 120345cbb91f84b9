#include <cstdint>

#include "../platform/codepage.h"
#include "../platform/file.h"
#include "../platform/message.h"
#include "id3v1.h"
#include "tagging.h"

namespace {

constexpr std::size_t kTrackNumberPrefix = 5;  // "01 - "

// What a run does before it writes: the track opens for reading and ends in no block, then opens
// for writing at the length it was checked at. Gives "appended" with the file held for writing
// at nLength; any other outcome with the file closed.
CTrackResult ClaimUntagged(const CTrack& track, CFile& file, std::uint64_t& nLength) {
    if (!file.Open(track.Path(), CFile::EMode::read)) return {ETrackOutcome::unopenable, ""};
    CTrackResult result{ETrackOutcome::alreadyTagged, SongTitle(TrackTitle(track.strEntryName))};
    if (HasTag(file, nLength)) {
        file.Close();
        return result;
    }
    file.Close();
    // Appending at a length that changed meanwhile would not end the file in exactly one block.
    if (!ReopenForWriting(file, nLength)) return {ETrackOutcome::unopenable, ""};
    result.eOutcome = ETrackOutcome::appended;
    return result;
}

}  // namespace

CTrackResult TagTrack(const CTrack& track) {
    CFile file;
    std::uint64_t nLength = 0;
    CTrackResult result = ClaimUntagged(track, file, nLength);
    if (result.eOutcome == ETrackOutcome::appended) AppendTag(file, nLength, result.strSongTitle);
    return result;
}

CTrackResult CheckTrack(const CTrack& track) {
    CFile file;
    std::uint64_t nLength = 0;
    CTrackResult result = ClaimUntagged(track, file, nLength);
    // Held for writing, so the answer is the run's own; released with nothing written.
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

void CRunReport::OnListingFailed(const std::string& /*strAlbum*/) {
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

// Taken by value: the album pass works on its own copy of the name the run hands it.
// cppcheck-suppress passedByValue
void TagAlbum(std::string strAlbum) {  // NOLINT(performance-unnecessary-value-param)
    CRunReport report;
    WalkAlbum(strAlbum, TagTrack, report);
}
