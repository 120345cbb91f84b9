// The tagging run over the archive and the album pass over one album folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "walk.h"

class CFile;

// Whether any track file of the current run was found tagged or received a tag.
extern bool g_bTagsPresent;

inline constexpr std::string_view kTextTagsWritten = "Таги прописаны успешно :)";
inline constexpr std::string_view kTextTagsFailed = "Не смог прописать таги :(";
inline constexpr std::string_view kTextFileNotFound = "File not found :(";

// What a tagging run tells the user as it goes: "File not found :(" for every track that cannot
// be opened and every album folder that cannot be listed; and whether tags are present. A front
// end that tells more derives from it.
class CRunReport : public CWalkObserver {
public:
    void OnTrack(const CTrack& track, const CTrackResult& result) override;
    void OnListingFailed(const std::string& strAlbum, SysError nError) override;
};

// Tags every album folder of the current directory, then shows the completion message; a run
// stopped on request (RequestStop) ends without it. A file exception ends the run and passes on
// to the caller.
void TagArchive();

// The tagging run's action on one track: checks it and, when it has no tag, appends its block.
CTrackResult TagTrack(const CTrack& track);
// The dry run's action: what TagTrack would do to the track, with the same openings, locks and
// length check, and nothing written ("appended" for a track that would get its block).
CTrackResult CheckTrack(const CTrack& track);

// The tagging run: TagTrack, undone by taking the block back off.
extern const CTrackAction kTagging;
// Its dry run: CheckTrack, which changes nothing.
extern const CTrackAction kTaggingDryRun;

// Opens the track again as an action opens it and hands it to fnUndo, where it may still be
// written; best effort, as an undo is (CTrackAction).
void UndoOnTrack(const CTrack& track, const std::function<void(CFile& file)>& fnUndo) noexcept;

// The entry's name less its last extension.
std::string TrackTitle(std::string_view strEntryName);
// The track title in Windows-1251 less its first five bytes (the track number prefix).
std::string SongTitle(std::string_view strTrackTitle);
