#include "walk.h"

#include "../platform/file_exception.h"
#include "../platform/file_find.h"

void WalkAlbum(const std::string& strAlbum, const TrackAction& action, CWalkObserver& observer) {
    CFileFind finder;
    // A folder that lists fine but holds no track (scans, covers) has nothing to tell; one that
    // cannot be listed at all is never passed over in silence.
    if (!finder.FindFile(strAlbum, "*.mp3")) {
        observer.OnListingFailed(strAlbum);
        return;
    }
    while (finder.FindNextFile()) {
        const CTrack track{strAlbum, finder.GetFileName()};
        CTrackResult result;
        try {
            result = action(track);
        } catch (const CFileException& e) {
            observer.OnTrackFailed(track, e);
            throw;
        }
        observer.OnTrack(track, result);
    }
    if (finder.Failed()) observer.OnListingFailed(strAlbum);
    observer.OnAlbumDone(strAlbum);
}

void WalkArchive(const TrackAction& action, CWalkObserver& observer) {
    CFileFind finder;
    // A root that cannot be listed holds no album for this run; the completion text says so.
    if (!finder.FindFile(".", "*")) return;
    while (finder.FindNextFile()) {
        if (finder.IsDirectory() && !finder.IsDots())
            WalkAlbum(finder.GetFileName(), action, observer);
    }
    if (finder.Failed()) observer.OnListingFailed(".");
}
