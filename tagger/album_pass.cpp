#include <cstdint>

#include "../platform/codepage.h"
#include "../platform/file.h"
#include "../platform/message.h"
#include "id3v1.h"
#include "tagging.h"

namespace {

constexpr std::size_t kTrackNumberPrefix = 5;  // "01 - "

}  // namespace

CTrackResult TagTrack(const CTrack& track) {
    const std::string strPath = track.Path();
    CFile file;
    if (!file.Open(strPath, CFile::EMode::read)) return {ETrackOutcome::unopenable, ""};
    CTrackResult result{ETrackOutcome::alreadyTagged, SongTitle(TrackTitle(track.strEntryName))};
    std::uint64_t nLength = 0;
    if (HasTag(file, nLength)) {
        file.Close();
        return result;
    }
    file.Close();
    // Another program may have changed the file while we held no claim on it; appending at
    // the old length would then no longer end it in exactly one block.
    if (!file.Open(strPath, CFile::EMode::write) || file.GetLength() != nLength) {
        file.Abort();
        return {ETrackOutcome::unopenable, ""};
    }
    AppendTag(file, nLength, result.strSongTitle);
    result.eOutcome = ETrackOutcome::appended;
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
