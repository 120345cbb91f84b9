#include "walk.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "../platform/file_exception.h"
#include "../platform/file_find.h"
#include "../platform/process.h"
#include "run_control.h"
#include "run_progress.h"
#include "width_gauge.h"
#include "work_pool.h"

namespace {

// How long a piece of work took, and how much of it was the processor's (measured only where
// other threads compete for it; one at a time, the rest is waiting anyway).
struct STiming {
    bool bCountProcessor = false;
    bool bWaited = true;  // one at a time: the thread gave up the processor during the piece
    CWidthGauge::Duration wall{};
    CWidthGauge::Duration cpu{};

    template <typename Work>
    void Measure(const Work& fnWork) {
        const auto start = CWidthGauge::Clock::now();
        const auto cpuStart = bCountProcessor ? ThreadCpuTime() : CWidthGauge::Duration{};
        fnWork();
        if (bCountProcessor) cpu = ThreadCpuTime() - cpuStart;
        wall = CWidthGauge::Clock::now() - start;
    }
};

// One track handed out, and what came of it.
struct STrackJob : CWorkItem {
    CTrack track;
    CTrackResult result;
    STiming timing;
    bool bRetried = false;  // worked on a second time, once room was made for it
};

// An entry of an album's listing, not yet handed out.
struct SEntry {
    std::string strName;
    SFileKey key;
};

// One album folder: its listing, read a batch at a time, and its tracks as they are handed out
// and told. The work item is the listing of the latest batch.
struct SAlbumJob : CWorkItem {
    std::string strName;
    CFileFind finder;  // kept open while the album's tracks are worked on: they open through it
    // Written by the listing, read once it is done:
    bool bListed = false;              // the search could start
    NativeHandle hFolder = kNoHandle;  // the searched folder, from the first batch on
    SFileKey folderKey;                // its identity
    bool bEnded = false;               // the listing has no more entries, or broke off
    bool bBrokeOff = false;            // it broke off before its end
    std::vector<SEntry> batch;         // the entries the latest batch read
    std::size_t nBatch = 0;            // how many entries the latest batch may read
    STiming timing;                    // of the latest batch
    // The walking thread's own:
    bool bListing = false;        // a batch is being read
    bool bCollected = false;      // its first batch has been taken in
    bool bReachedBefore = false;  // its folder was walked before, under another name
    std::deque<SEntry> entries;   // listed, not yet handed out, in order
    std::deque<std::unique_ptr<STrackJob>> tracks;  // handed out, not yet told, in order
};

// Hands tracks out to a pool, as many at once as the file system is worth, and tells the
// observer what came of each in listing order, so that the user sees what a run one track at a
// time would show and every file ends as it would leave it.
//
// The rules it keeps, and why:
// - It starts one track at a time, the walking thread doing each piece of work itself: on a
//   local disk a track's work is a few microseconds, less than handing it to another thread
//   and back. It goes wide only where the storage makes it wait (CWidthGauge): then at most
//   Width() tracks and album listings are in flight (handed out, not finished), handed to the
//   pool in one batch a round; the file system says how wide it may go
//   (CFileSystem::Concurrency: each piece in flight costs descriptors, on POSIX a track and its
//   album folder, and the limit of open files sets the most), and the gauge goes as wide as
//   that while more in flight still shortens the time per track, and back to one at a time
//   where the storage turns out fast. A file system that counts its operations in order allows
//   one: then there is no thread at all.
// - At most twice the width of tracks are handed out and not yet told. A slow track at the head
//   holds everything after it untold; the cap bounds the results kept and the blocks that a
//   failure there would have to take back.
// - Album folders are listed up to a quarter of the width ahead, so that their listings overlap
//   the tracks before them; an album's listing is read a batch at a time (twice the width, at
//   least 64 entries), so that what the run holds never grows with an album's size. A listing
//   may start when tracks fill the width exactly (the `<=` in HandOut): the pool has a thread
//   for each listing ahead besides the width, so the next album's listing never waits for a
//   track to finish.
// - Tracks are handed out in listing order, so that the next to be told is always among those
//   in flight, and no track is handed out before its album has been listed.
// - One file is never worked on twice at once. An album folder and a link to it, or hard links,
//   reach one file by two names: the second reach is handed out only once the first has been
//   told, as one track at a time would meet it, not as a stranger holding the file's lock.
// - The observer is told on the walking thread only, in listing order, one call at a time;
//   results cross from the pool's threads through their work items (CWorkItem::Done).
// - The first failure in listing order ends the walk: the work not yet begun is dropped, the
//   work in hand finishes, and every track after it that the action changed is undone
//   (CTrackAction::pfnUndo), all at once through the pool, since on a slow share each undo is
//   a few round trips. No message is told for a track after it.
// - A stop (RequestStop) ends the walk the same way at the last track told: it is heard at the
//   top of each round and before each track is told, so nothing is told once it is asked for,
//   and stopping takes the work in hand and the undos, not the rest of the run.
// - A failure for want of room (a full disk, a quota) may come only because a later track's
//   block took the room first; those blocks are undone and the failing track tried once more,
//   so that the run stops where one at a time would stop.
// - The finished count is read before looking at what is done, then waited beyond: a piece
//   that finishes between the look and the wait still wakes the walker (no lost wake-up).
// - The pool is the last member, so that it is destroyed first: its threads are joined before
//   the jobs they work on go.
// Where a file system lists no identity at all (a Windows file system without file ids), the
// rule on a file reached twice cannot hold: a track reached through a junction album and its
// real album at once then relies on the busy retry of the opening instead.
class CWalker {
public:
    CWalker(const CTrackAction& action, CWalkObserver& observer, EReach eAlbumReach)
        : m_action(action),
          m_observer(observer),
          m_eAlbumReach(eAlbumReach),
          m_gauge(FileSystem().Concurrency()),
          m_pool(0) {}

    // Does a piece of work on the walking thread before the walk and takes in how long it
    // waited, as any other piece: the archive folder's own listing, so that a slow share has
    // the walk start wide.
    void WorkFirst(const std::function<void()>& fnWork) {
        STiming timing;
        m_nWaits = ThreadWaitCount();
        timing.Measure(fnWork);
        NoteWaited(timing);
        Observe(timing);
    }

    // Walks the album folders that fnNextAlbum names, in that order, until it gives false or a
    // stop is asked for.
    EWalkEnd Walk(const std::function<bool(std::string&)>& fnNextAlbum) {
        try {
            for (;;) {
                if (StopRequested()) {
                    // At the boundary of what was told: the rest ends as if never reached.
                    EndAtLastTold();
                    return EWalkEnd::stopped;
                }
                // Read before looking at what is done, so that no finish can slip between.
                const std::uint64_t nFinished = m_pool.FinishedCount();
                m_bWorkedHere = false;
                HandOut(fnNextAlbum, nFinished);
                SubmitPending();
                // Work done here, or taken in, may be told or let more be handed out.
                if (TellDone() || m_bWorkedHere) continue;
                if (m_albums.empty() && !m_bMoreAlbums) return EWalkEnd::walked;
                if (!m_pool.RunOne()) m_pool.WaitBeyond(nFinished);
            }
        } catch (...) {
            EndAtLastTold();
            throw;
        }
    }

private:
    void HandOut(const std::function<bool(std::string&)>& fnNextAlbum, std::uint64_t nFinished) {
        std::size_t nInFlight = m_nHandedOut - static_cast<std::size_t>(nFinished);
        for (const auto& pAlbum : m_albums) {
            SAlbumJob& album = *pAlbum;
            Collect(album, nInFlight);
            while (!album.entries.empty() && nInFlight < Width() && m_nUntold < 2 * Width()) {
                const SEntry& entry = album.entries.front();
                if (entry.key.Known() && !m_inFlight.insert(entry.key).second) return;
                auto pJob = std::make_unique<STrackJob>();
                pJob->track = {album.strName, entry.strName, album.hFolder, entry.key,
                               album.bReachedBefore};
                album.entries.pop_front();
                STrackJob* pTrack = pJob.get();
                album.tracks.push_back(std::move(pJob));
                pTrack->timing.bCountProcessor = Width() > 1;
                if (Submit(*pTrack, pTrack->timing, [this, pTrack] { DoTrack(*pTrack); }))
                    ++nInFlight;
                ++m_nUntold;
                Collect(album, nInFlight);
            }
            // Tracks go out in listing order: none of a later album before all of this one.
            if (album.bListing || !album.bEnded || !album.entries.empty()) break;
        }
        while (m_bMoreAlbums && m_albums.size() < AlbumsAhead() && nInFlight <= Width()) {
            auto pAlbum = std::make_unique<SAlbumJob>();
            if (!fnNextAlbum(pAlbum->strName)) {
                m_bMoreAlbums = false;
                break;
            }
            m_albums.push_back(std::move(pAlbum));
            if (ListNextBatch(*m_albums.back())) ++nInFlight;
        }
    }

    // Takes in the batch a finished listing read, and has the next one read where the entries
    // in hand run short: an album is held a batch at a time, however many entries it has.
    void Collect(SAlbumJob& album, std::size_t& nInFlight) {
        if (album.bListing) {
            if (!album.Done()) return;
            if (album.Error()) std::rethrow_exception(album.Error());
            album.bListing = false;
            m_bWorkedHere = true;
            Observe(album.timing);
            for (SEntry& entry : album.batch) album.entries.push_back(std::move(entry));
            album.batch.clear();
            if (!album.bCollected && album.folderKey.Known())
                album.bReachedBefore = !m_walkedFolders.insert(album.folderKey).second;
            album.bCollected = true;
        }
        if (!album.bEnded && album.entries.size() < BatchSize() / 2 && ListNextBatch(album))
            ++nInFlight;
    }

    // Gives whether the batch went to the pool (it is read at once where the run goes one at a
    // time).
    bool ListNextBatch(SAlbumJob& album) {
        album.bListing = true;
        album.nBatch = BatchSize();
        album.timing.bCountProcessor = Width() > 1;
        return Submit(album, album.timing, [&album, eReach = m_eAlbumReach] {
            album.timing.Measure([&] { List(album, eReach); });
        });
    }

    // Reads the next batch of an album's listing (the first also starts its search).
    static void List(SAlbumJob& album, EReach eReach) {
        if (!album.bListed) {
            // A folder that lists fine but holds no track (scans, covers) has nothing to tell.
            album.bListed = album.finder.FindFile(album.strName, "*.mp3", eReach);
            if (!album.bListed) {
                album.bEnded = true;
                return;
            }
            // Kept apart from the search, which later batches read on while tracks open.
            album.hFolder = album.finder.FolderHandle();
            album.folderKey = album.finder.FolderKey();
        }
        while (album.batch.size() < album.nBatch) {
            if (!album.finder.FindNextFile()) {
                album.bEnded = true;
                album.bBrokeOff = album.finder.Failed();
                return;
            }
            album.batch.push_back({album.finder.GetFileName(), album.finder.GetFileKey()});
        }
    }

    void DoTrack(STrackJob& job) const {
        job.timing.Measure([&] { job.result = m_action.pfnDo(job.track); });
    }

    void Undo(const STrackJob& job) const noexcept {
        if (m_action.pfnUndo != nullptr && job.result.bChanged)
            m_action.pfnUndo(job.track, job.result);
    }

    // One at a time, the walking thread does the work at once, itself: no hand-off. Wider, it
    // goes to the pool with the rest handed out in this round. Gives whether it went there.
    bool Submit(CWorkItem& item, STiming& timing, std::function<void()> fnWork) {
        if (Width() == 1 && m_nHandedOut == m_pool.FinishedCount() && m_pending.empty()) {
            item.Run(fnWork);
            m_bWorkedHere = true;
            NoteWaited(timing);
            return false;
        }
        item.Reset();
        ++m_nHandedOut;
        m_pending.emplace_back(&item, std::move(fnWork));
        return true;
    }

    void SubmitPending() { m_pool.SubmitAll(std::exchange(m_pending, {})); }

    // After a piece done on the walking thread: a slow piece is the storage's only where this
    // thread waited for it, not where it was merely taken off the processor (a busy machine).
    // Asked only of slow ones, against the count at the slow piece before (or since the run went
    // one at a time): a count a round would cost a system call a track on a local disk, and a
    // fast piece rarely waits.
    void NoteWaited(STiming& timing) {
        timing.bWaited = true;
        if (timing.wall <= CWidthGauge::kWideAbove) return;
        const std::uint64_t nWaits = ThreadWaitCount();
        timing.bWaited = nWaits == kNoWaitCount || nWaits != m_nWaits;
        m_nWaits = nWaits;
    }

    std::size_t Width() const noexcept { return m_gauge.Width(); }
    std::size_t AlbumsAhead() const noexcept { return std::max<std::size_t>(1, Width() / 4); }
    std::size_t BatchSize() const noexcept { return std::max<std::size_t>(64, 2 * Width()); }

    // Takes in how long a piece of work took; the width follows what the storage makes us wait.
    void Observe(const STiming& timing) {
        // One at a time, a piece during which the thread never waited was all processor.
        const CWidthGauge::Duration cpu =
            !timing.bCountProcessor && !timing.bWaited ? timing.wall : timing.cpu;
        if (!m_gauge.Observe(timing.wall, cpu, CWidthGauge::Clock::now())) return;
        if (Width() == 1) m_nWaits = ThreadWaitCount();
        m_pool.SetMaxThreads(Width() == 1 ? 0 : Width() + AlbumsAhead());
        m_observer.OnWidth(Width());
    }

    // Tells what is done at the head of the listing order; whether it told anything.
    bool TellDone() {
        bool bTold = false;
        // Nothing more is told once a stop is asked for, not even what is done.
        while (!m_albums.empty() && !StopRequested()) {
            SAlbumJob& album = *m_albums.front();
            // One that cannot be listed at all is never passed over in silence.
            if (!album.bListing && album.bEnded && !album.bListed) {
                m_observer.OnListingFailed(album.strName, album.finder.GetError());
                m_albums.pop_front();
                bTold = true;
                continue;
            }
            while (!album.tracks.empty()) {
                STrackJob& job = *album.tracks.front();
                if (!job.Done() || StopRequested()) return bTold;
                Observe(job.timing);
                if (job.Error() && !job.bRetried && ForWantOfRoom(job.Error()) && MakeRoomAfter()) {
                    job.bRetried = true;
                    job.Run([this, &job] { DoTrack(job); });
                }
                // Told, and let go: what the run holds does not grow with the album.
                const std::unique_ptr<STrackJob> pTold = std::move(album.tracks.front());
                album.tracks.pop_front();
                --m_nUntold;
                m_inFlight.erase(pTold->track.key);
                bTold = true;
                if (pTold->Error()) EndAt(*pTold);
                m_observer.OnTrack(pTold->track, pTold->result);
                CountTrackTold();
            }
            if (album.bListing || !album.bEnded || !album.entries.empty()) return bTold;
            if (album.bBrokeOff) m_observer.OnListingFailed(album.strName, album.finder.GetError());
            m_observer.OnAlbumDone(album.strName);
            CountAlbumDone();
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

    // Once everything handed out has run, undoes what was done to the tracks after the one at
    // the head (the first untold) and forgets those tracks, putting their entries back, so that
    // each is worked on again in its turn; whether anything was undone.
    bool MakeRoomAfter() {
        m_pool.WaitIdle();
        bool bUndone = false;
        for (const auto& pAlbum : m_albums) {
            auto& tracks = pAlbum->tracks;
            const std::size_t nKeep = pAlbum == m_albums.front() ? 1 : 0;
            while (tracks.size() > nKeep) {
                const STrackJob& job = *tracks.back();
                if (!job.Error() && job.result.bChanged) {
                    Undo(job);
                    bUndone = true;
                }
                m_inFlight.erase(job.track.key);
                --m_nUntold;
                pAlbum->entries.push_front({job.track.strEntryName, job.track.key});
                tracks.pop_back();
            }
        }
        return bUndone;
    }

    [[noreturn]] void EndAt(const STrackJob& job) {
        try {
            std::rethrow_exception(job.Error());
        } catch (const CFileException& e) {
            m_observer.OnTrackFailed(job.track, e);
            throw;
        }
    }

    // Nothing after the track that ended the walk keeps what this run did to it. The undos go
    // out at once, as wide as the run went: on a slow share each is a few round trips, and a
    // stop must not wait for hundreds of them one after another.
    void EndAtLastTold() {
        // The work not yet begun is dropped, the work in hand finishes.
        m_pool.Drain();
        std::vector<STrackJob*> jobs;
        std::vector<std::pair<CWorkItem*, std::function<void()>>> work;
        try {
            for (const auto& pAlbum : m_albums)
                for (const auto& pJob : pAlbum->tracks)
                    if (pJob->Done() && !pJob->Error() && pJob->result.bChanged) {
                        jobs.push_back(pJob.get());
                        work.emplace_back(pJob.get(), [this, pJob = pJob.get()] { Undo(*pJob); });
                    }
        } catch (...) {
            // Short of memory: one at a time, here.
            for (const auto& pAlbum : m_albums)
                for (const auto& pJob : pAlbum->tracks)
                    if (pJob->Done() && !pJob->Error()) Undo(*pJob);
            return;
        }
        try {
            m_pool.SubmitAll(std::move(work));
            m_pool.WaitIdle();
        } catch (...) {
            // What the pool did not take, or did not get to, is undone here.
            m_pool.Drain();
            for (STrackJob* pJob : jobs)
                if (!pJob->Done()) Undo(*pJob);
        }
    }

    const CTrackAction& m_action;
    CWalkObserver& m_observer;
    const EReach m_eAlbumReach;  // where an album folder that is a link may lead
    CWidthGauge m_gauge;         // how many tracks and listings in flight at most, from how slow
    std::vector<std::pair<CWorkItem*, std::function<void()>>> m_pending;  // this round's work
    bool m_bWorkedHere = false;  // this round did work on the walking thread, or took some in
    std::uint64_t m_nWaits = 0;  // this thread's waits when it last asked (NoteWaited)
    std::deque<std::unique_ptr<SAlbumJob>> m_albums;  // listed or being listed, in order
    std::size_t m_nHandedOut = 0;                     // pieces of work given the pool, ever
    std::size_t m_nUntold = 0;                        // tracks handed out and not yet told
    std::set<SFileKey> m_inFlight;       // the files of the tracks handed out and not yet told
    std::set<SFileKey> m_walkedFolders;  // the album folders listed so far, one per album
    bool m_bMoreAlbums = true;           // fnNextAlbum may still name one
    CWorkPool m_pool;                    // last: joined before the jobs above go
};

}  // namespace

EWalkEnd WalkArchive(const CTrackAction& action, CWalkObserver& observer, EReach eAlbumReach) {
    ResetRunProgress();
    CFileFind finder;
    CWalker walker(action, observer, eAlbumReach);
    bool bListed = false;
    walker.WorkFirst([&] { bListed = finder.FindFile(".", "*"); });
    // A root that cannot be listed holds no album for this run; the completion text says so.
    if (!bListed) return StopRequested() ? EWalkEnd::stopped : EWalkEnd::walked;
    const EWalkEnd eEnd = walker.Walk([&](std::string& strName) {
        while (finder.FindNextFile()) {
            if (finder.IsDirectory() && !finder.IsDots()) {
                strName = finder.GetFileName();
                return true;
            }
        }
        return false;
    });
    if (eEnd == EWalkEnd::walked && finder.Failed())
        observer.OnListingFailed(".", finder.GetError());
    return eEnd;
}
