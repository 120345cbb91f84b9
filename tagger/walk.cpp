#include "walk.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "../platform/file.h"
#include "../platform/file_exception.h"
#include "../platform/file_find.h"
#include "id3v1.h"
#include "work_pool.h"

namespace {

struct STrackJob : CWorkItem {
    CTrack track;
    SFileKey key;
    CTrackResult result;
    bool bRetried = false;  // worked on a second time, once room was made for it
};

struct SAlbumJob : CWorkItem {
    std::string strName;
    CFileFind finder;  // kept open while the album's tracks are worked on
    bool bListed = false;
    bool bBrokeOff = false;
    std::vector<std::string> entries;
    std::vector<SFileKey> keys;                      // each entry's identity
    std::vector<std::unique_ptr<STrackJob>> tracks;  // handed out so far, in listing order
    std::size_t nTold = 0;
};

// Takes a block that this run appended (or removed) back, where the track still is exactly as
// the action left it. Best effort: the failure that ended the run is what the user hears about.
void TakeBack(const CTrack& track, const CTrackResult& result) noexcept {
    try {
        CFile file;
        if (!file.Open(track.Path(), CFile::EMode::update, track.hAlbum) || !file.IsWritable())
            return;
        const TagBlock block = MakeTagBlock(result.strSongTitle);
        if (result.eOutcome == ETrackOutcome::appended &&
            file.GetLength() == result.nLength + kTagBlockSize) {
            TagBlock tail{};
            file.Seek(static_cast<std::int64_t>(result.nLength));
            if (file.Read(tail.data(), tail.size()) == tail.size() && tail == block)
                file.SetLength(result.nLength);
        } else if (result.eOutcome == ETrackOutcome::removed && result.nLength >= kTagBlockSize &&
                   file.GetLength() == result.nLength - kTagBlockSize) {
            AppendTagBlock(file, file.GetLength(), result.strSongTitle);
            return;
        }
        file.Close();
    } catch (const CFileException&) {
    }
}

// Hands tracks out to a pool, as many at once as the file system is worth, and tells the
// observer what came of each in listing order.
class CWalker {
public:
    CWalker(const TrackAction& action, CWalkObserver& observer)
        : m_action(action),
          m_observer(observer),
          m_nWindow(std::max<std::size_t>(1, FileSystem().Concurrency())),
          // Albums listed ahead, so that their listings overlap the tracks before them.
          m_nAlbumsAhead(std::max<std::size_t>(1, m_nWindow / 4)),
          // One at a time means the walking thread does every piece itself, in order.
          m_pool(m_nWindow == 1 ? 0 : m_nWindow + m_nAlbumsAhead) {}

    // Walks the album folders that fnNextAlbum names, in that order, until it gives false.
    void Walk(const std::function<bool(std::string&)>& fnNextAlbum) {
        try {
            for (;;) {
                // Read before looking at what is done, so that no finish can slip between.
                const std::uint64_t nFinished = m_pool.FinishedCount();
                HandOut(fnNextAlbum, nFinished);
                if (TellDone()) continue;
                if (m_albums.empty() && !m_bMoreAlbums) return;
                if (!m_pool.RunOne()) m_pool.WaitBeyond(nFinished);
            }
        } catch (...) {
            m_pool.Drain();
            TakeBackUntold();
            throw;
        }
    }

private:
    void HandOut(const std::function<bool(std::string&)>& fnNextAlbum, std::uint64_t nFinished) {
        std::size_t nInFlight = m_nHandedOut - static_cast<std::size_t>(nFinished);
        for (const auto& pAlbum : m_albums) {
            // Tracks are handed out in listing order, so that the next to be told comes first.
            if (!pAlbum->Done()) break;
            while (pAlbum->tracks.size() < pAlbum->entries.size() && nInFlight < m_nWindow &&
                   m_nUntold < 2 * m_nWindow) {
                // A file reached a second time (an album folder and a link to it, hard links)
                // waits until its first reach has been told, as it would one track at a time.
                const SFileKey key = pAlbum->keys[pAlbum->tracks.size()];
                if (key.Known() && !m_inFlight.insert(key).second) return;
                auto pJob = std::make_unique<STrackJob>();
                pJob->key = key;
                pJob->track = {pAlbum->strName, pAlbum->entries[pAlbum->tracks.size()],
                               pAlbum->finder.FolderHandle()};
                STrackJob* pTrack = pJob.get();
                pAlbum->tracks.push_back(std::move(pJob));
                Submit(*pTrack, [this, pTrack] { pTrack->result = m_action(pTrack->track); });
                ++nInFlight;
                ++m_nUntold;
            }
        }
        while (m_bMoreAlbums && m_albums.size() < m_nAlbumsAhead && nInFlight <= m_nWindow) {
            auto pAlbum = std::make_unique<SAlbumJob>();
            if (!fnNextAlbum(pAlbum->strName)) {
                m_bMoreAlbums = false;
                break;
            }
            SAlbumJob* pList = pAlbum.get();
            m_albums.push_back(std::move(pAlbum));
            Submit(*pList, [pList] { List(*pList); });
            ++nInFlight;
        }
    }

    static void List(SAlbumJob& album) {
        // A folder that lists fine but holds no track (scans, covers) has nothing to tell.
        album.bListed = album.finder.FindFile(album.strName, "*.mp3");
        if (!album.bListed) return;
        while (album.finder.FindNextFile()) {
            album.entries.push_back(album.finder.GetFileName());
            album.keys.push_back(album.finder.GetFileKey());
        }
        album.bBrokeOff = album.finder.Failed();
    }

    void Submit(CWorkItem& item, std::function<void()> fnWork) {
        ++m_nHandedOut;
        m_pool.Submit(item, std::move(fnWork));
    }

    // Tells what is done at the head of the listing order; whether it told anything.
    bool TellDone() {
        bool bTold = false;
        while (!m_albums.empty()) {
            SAlbumJob& album = *m_albums.front();
            if (!album.Done()) return bTold;
            if (album.Error()) std::rethrow_exception(album.Error());
            // One that cannot be listed at all is never passed over in silence.
            if (!album.bListed) {
                m_observer.OnListingFailed(album.strName);
                m_albums.pop_front();
                bTold = true;
                continue;
            }
            while (album.nTold < album.tracks.size()) {
                STrackJob& job = *album.tracks[album.nTold];
                if (!job.Done()) return bTold;
                if (job.Error() && !job.bRetried && ForWantOfRoom(job.Error()) &&
                    MakeRoomAfter(album, album.nTold)) {
                    // One at a time, the tracks after this one would not have been written yet:
                    // with their blocks taken back, this one gets the room it would have had.
                    job.bRetried = true;
                    job.Run([this, &job] { job.result = m_action(job.track); });
                }
                ++album.nTold;
                --m_nUntold;
                m_inFlight.erase(job.key);
                bTold = true;
                if (job.Error()) EndAt(job);
                m_observer.OnTrack(job.track, job.result);
            }
            if (album.tracks.size() < album.entries.size()) return bTold;
            if (album.bBrokeOff) m_observer.OnListingFailed(album.strName);
            m_observer.OnAlbumDone(album.strName);
            m_albums.pop_front();
            bTold = true;
        }
        return bTold;
    }

    static bool ForWantOfRoom(const std::exception_ptr& pError) {
        try {
            std::rethrow_exception(pError);
        } catch (const CFileException& e) {
            return e.m_eCause == CFileException::ECause::diskFull;
        } catch (...) {
            return false;
        }
    }

    // Once everything handed out has run, takes back the blocks written ahead to the tracks
    // after nAt of this album (the album at the head) and of the albums after it, and forgets
    // those tracks, so that each is worked on again in its turn; whether any block was taken back.
    bool MakeRoomAfter(SAlbumJob& head, std::size_t nAt) {
        m_pool.WaitIdle();
        bool bTakenBack = false;
        for (const auto& pAlbum : m_albums) {
            const std::size_t nFirst = pAlbum.get() == &head ? nAt + 1 : pAlbum->nTold;
            for (std::size_t i = nFirst; i < pAlbum->tracks.size(); ++i) {
                const STrackJob& job = *pAlbum->tracks[i];
                if (!job.Error() && job.result.bChanged) {
                    TakeBack(job.track, job.result);
                    bTakenBack = true;
                }
                m_inFlight.erase(job.key);
                --m_nUntold;
            }
            if (pAlbum->tracks.size() > nFirst) pAlbum->tracks.resize(nFirst);
        }
        return bTakenBack;
    }

    [[noreturn]] void EndAt(const STrackJob& job) {
        try {
            std::rethrow_exception(job.Error());
        } catch (const CFileException& e) {
            m_observer.OnTrackFailed(job.track, e);
            throw;
        }
    }

    // Nothing after the track that ended the walk keeps what this run did to it.
    void TakeBackUntold() noexcept {
        for (const auto& pAlbum : m_albums) {
            for (std::size_t i = pAlbum->nTold; i < pAlbum->tracks.size(); ++i) {
                const STrackJob& job = *pAlbum->tracks[i];
                if (job.Done() && !job.Error() && job.result.bChanged)
                    TakeBack(job.track, job.result);
            }
        }
    }

    const TrackAction& m_action;
    CWalkObserver& m_observer;
    const std::size_t m_nWindow;
    const std::size_t m_nAlbumsAhead;
    std::deque<std::unique_ptr<SAlbumJob>> m_albums;  // listed or being listed, in order
    std::size_t m_nHandedOut = 0;
    std::size_t m_nUntold = 0;
    std::set<SFileKey> m_inFlight;  // the files of the tracks handed out and not yet told
    bool m_bMoreAlbums = true;
    // Last, so that it is gone (its threads joined) before the work it refers to.
    CWorkPool m_pool;
};

}  // namespace

void WalkAlbum(const std::string& strAlbum, const TrackAction& action, CWalkObserver& observer) {
    bool bGiven = false;
    CWalker(action, observer).Walk([&](std::string& strName) {
        if (bGiven) return false;
        strName = strAlbum;
        bGiven = true;
        return true;
    });
}

void WalkArchive(const TrackAction& action, CWalkObserver& observer) {
    CFileFind finder;
    // A root that cannot be listed holds no album for this run; the completion text says so.
    if (!finder.FindFile(".", "*")) return;
    CWalker(action, observer).Walk([&](std::string& strName) {
        while (finder.FindNextFile()) {
            if (finder.IsDirectory() && !finder.IsDots()) {
                strName = finder.GetFileName();
                return true;
            }
        }
        return false;
    });
    if (finder.Failed()) observer.OnListingFailed(".");
}
