// The walk over the archive that every kind of run shares (tagging, a dry run, taking tags
// back): each album folder of the current directory in listing order, and in each its "*.mp3"
// entries in listing order. What happens to one track is the run's action; what the user is told
// is the observer's.
#pragma once

#include <cstdint>
#include <string>

#include "../platform/file_system.h"

class CFileException;

struct CTrack {
    std::string strAlbum;      // the album folder's name as the listing gives it
    std::string strEntryName;  // the track's name as the listing gives it
    // The album folder, open while the walk works on it: a track is opened through it, so that
    // the folder renamed or swapped for a link during the run cannot redirect a write.
    NativeHandle hAlbum = kNoHandle;
    // The file's identity as the listing tells it (unknown where it does not): two tracks with
    // one known key are one file reached by two names.
    SFileKey key;
    // The album folder was walked before in this run under another name (an album folder and a
    // link to it): every track of it is a file the run has reached before.
    bool bAlbumReachedBefore = false;
    // The track relative to the archive root: the entry's own file, whatever the letter case
    // of its extension.
    std::string Path() const { return strAlbum + '/' + strEntryName; }
};

enum class ETrackOutcome {
    unopenable,     // an opening failed: "File not found :("
    alreadyTagged,  // ends in a tag block, left as it is
    appended,       // got its block (in a dry run: would get it)
    untagged,       // ends in no tag block: there is nothing to take back
    removed,        // our block was taken off (in a dry run: would be)
    notOurs,        // ends in a block that this program would not write under this name
};

struct CTrackResult {
    ETrackOutcome eOutcome = ETrackOutcome::unopenable;
    std::string strSongTitle;   // the title the block holds or would hold (Windows-1251)
    bool bChanged = false;      // the action changed the file: its undo has something to undo
    bool bOtherNames = false;   // the file has other names (hard links) the run may reach
    std::uint64_t nLength = 0;  // the track's length before the action
    SysError nError = 0;        // why an unopenable track could not be worked on (DescribeError)
};

// The result for a track that could not be worked on, and why.
inline CTrackResult Unopenable(SysError nError) {
    CTrackResult result;
    result.nError = nError;
    return result;
}

// What a run does to one track, and how that is undone.
//
// pfnDo may run on any thread, several at once on other tracks: it touches only its own track
// and tells nothing itself; a file exception ends the walk at that track. The walk may work on
// tracks after the one that ends it before it ends; pfnUndo then takes back what pfnDo changed
// (result.bChanged) where the track is still exactly as pfnDo left it, so that the run ends as
// if it had gone one track at a time. An undo runs while another failure is on its way to the
// user: it never raises, and where it cannot undo, the track stays as pfnDo left it (whole). An
// action that changes nothing has no undo.
struct CTrackAction {
    CTrackResult (*pfnDo)(const CTrack& track);
    void (*pfnUndo)(const CTrack& track, const CTrackResult& result) noexcept;
};

// Told everything in listing order, one call at a time, on the thread that walks.
class CWalkObserver {
public:
    virtual ~CWalkObserver() = default;
    virtual void OnTrack(const CTrack& track, const CTrackResult& result) = 0;
    // The track whose file exception ends the walk, before the exception passes on.
    virtual void OnTrackFailed(const CTrack& /*track*/, const CFileException& /*e*/) {}
    // An album folder (or the archive root, strAlbum ".") that could not be listed, or whose
    // listing broke off, and why (kLeadsOut for an album link that leads out of the archive):
    // its tracks, or the rest of them, cannot be reached.
    virtual void OnListingFailed(const std::string& strAlbum, SysError nError) = 0;
    // An album folder whose every listed track has been told.
    virtual void OnAlbumDone(const std::string& /*strAlbum*/) {}
    // How many tracks the run now keeps in flight at most (it starts at one, and widens where
    // the storage makes it wait).
    virtual void OnWidth(std::size_t /*nWidth*/) {}
};

// How a walk ended: through every album folder, or at a stop asked for (RequestStop), after
// the last track it told; nothing after that keeps what the run did to it.
enum class EWalkEnd { walked, stopped };

// Walks every album folder of the current directory. An album folder that is a link is walked
// only where it lies inside the current directory, unless eAlbumReach lets it lead anywhere.
EWalkEnd WalkArchive(const CTrackAction& action, CWalkObserver& observer,
                     EReach eAlbumReach = EReach::inside);
