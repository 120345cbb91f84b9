// Many tracks in flight, finishing in any order: the user sees what a run one track at a time
// shows, and every file ends as it would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/file_exception.h"
#include "../../platform/file_find.h"
#include "../../tagger/id3v1.h"
#include "../../tagger/run_control.h"
#include "../../tagger/tag_removal.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/child.h"
#include "../support/forwarding_file_system.h"
#include "proof_support.h"

namespace {

// How the storage's pace goes over a run: slow all along, or slow and then fast (the run goes
// wide and back to one at a time), or fast and then slow (one at a time, then wide).
enum class EPace { slow, slowThenFast, fastThenSlow };

// Every operation waits a random while first, so that operations in flight overtake each other
// (where the pace is slow); the write to one chosen track fails as a file-size limit would make
// it; with nStopAt, the user asks the run to stop as that operation begins.
class CJitteryFileSystem final : public CForwardingFileSystem {
public:
    CJitteryFileSystem(std::size_t nConcurrency, std::string strFailingWrite, unsigned nSeed,
                       EPace ePace = EPace::slow, std::size_t nStopAt = 0)
        : m_nConcurrency(nConcurrency),
          m_strFailingWrite(std::move(strFailingWrite)),
          m_random(nSeed),
          m_ePace(ePace),
          m_nStopAt(nStopAt) {}

    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        Jitter();
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        Jitter();
        return CForwardingFileSystem::ReadAt(hFile, nPosition, pBuffer, nCount, pnRead);
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        Jitter();
        if (PathOf(hFile) == m_strFailingWrite) {
            *pnWritten = 0;
            return EFBIG;
        }
        return CForwardingFileSystem::WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
    }
    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        Jitter();
        return CForwardingFileSystem::SetLength(hFile, nLength);
    }
    SysError Close(NativeHandle hFile) noexcept override {
        Jitter();
        return CForwardingFileSystem::Close(hFile);
    }
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        Jitter();
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
    std::size_t Concurrency() const noexcept override { return m_nConcurrency; }

    std::size_t Operations() {
        const std::lock_guard lock(m_mutex);
        return m_nOps;
    }

private:
    void Jitter() {
        int nMicroseconds = 0;
        {
            const std::lock_guard lock(m_mutex);
            // The pace turns early in a mixed archive's run: slow just long enough to go wide,
            // or fast for its first few tracks.
            const std::size_t nTurn = m_ePace == EPace::slowThenFast ? 10 : 25;
            if (++m_nOps == m_nStopAt) RequestStop();
            const bool bEarly = m_nOps <= nTurn;
            const bool bSlow = m_ePace == EPace::slow || (m_ePace == EPace::slowThenFast) == bEarly;
            nMicroseconds = std::uniform_int_distribution<int>(0, bSlow ? 1500 : 0)(m_random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(nMicroseconds));
    }

    const std::size_t m_nConcurrency;
    const std::string m_strFailingWrite;
    std::mutex m_mutex;
    std::mt19937 m_random;
    const EPace m_ePace;
    const std::size_t m_nStopAt;
    std::size_t m_nOps = 0;
};

struct SOutcome {
    std::vector<std::string> m_messages;
    std::optional<std::string> m_strEndedAt;  // the file named by the exception that ended it
    bool m_bTagsPresent = false;
    std::map<std::string, SEntry> m_tree;
    std::vector<std::size_t> m_widths;  // every width the run took, in order
    std::vector<std::string> m_told;    // every track told, in order
    bool m_bStopped = false;
    std::size_t m_nOperations = 0;  // of the file system, over the run
};

// A run's own report, which also notes every width the run takes and every track it tells.
class CNotingReport final : public CRunReport {
public:
    explicit CNotingReport(SOutcome& outcome) : m_outcome(outcome) {}
    void OnTrack(const CTrack& track, const CTrackResult& result) override {
        m_outcome.m_told.push_back(track.Path());
        CRunReport::OnTrack(track, result);
    }
    void OnWidth(std::size_t nWidth) override { m_outcome.m_widths.push_back(nWidth); }

private:
    SOutcome& m_outcome;
};

// Three albums of tagged, untagged and unopenable tracks; with bShort, a track shorter than a
// block in the middle of the second.
void MakeMixedArchive(const CTempArchive& archive, bool bShort) {
    for (const char* pszAlbum : {"A", "B", "C"}) {
        archive.MakeDir(pszAlbum);
        for (int i = 0; i < 12; ++i) {
            const std::string strPath = std::string(pszAlbum) + "/" + std::to_string(10 + i) +
                                        " - Song " + std::to_string(i) + ".mp3";
            if (i % 5 == 3)
                archive.MakeDir(strPath);  // cannot be opened
            else if (i % 4 == 1)
                archive.WriteFile(strPath, Tagged(TrackBytes(300 + i), "Old"));
            else
                archive.WriteFile(strPath, TrackBytes(200 + i));
        }
    }
    if (bShort) archive.WriteFile("B/15x - Short.mp3", TrackBytes(60));
}

// A tagging run, or with bRemove a removal over the archive as a run left it (the short track
// put in afterwards); with nMoreAlbums, that many more albums of untagged tracks besides; with
// nStopAt, stopped by the user as that operation of the file system begins.
SOutcome RunArchive(bool bShort, std::size_t nConcurrency, const std::string& strFailingWrite,
                    unsigned nSeed, bool bRemove = false, EPace ePace = EPace::slow,
                    int nMoreAlbums = 0, std::size_t nStopAt = 0) {
    CTempArchive archive;
    MakeMixedArchive(archive, bShort && !bRemove);
    for (int a = 0; a < nMoreAlbums; ++a) {
        archive.MakeDir("More " + std::to_string(a));
        for (int t = 0; t < 40; ++t)
            archive.WriteFile(
                "More " + std::to_string(a) + "/" + std::to_string(10 + t) + " - Extra.mp3",
                TrackBytes(250 + static_cast<std::size_t>(t)));
    }
    if (bRemove) {
        const CMessageLog quiet;
        TagArchive();
        if (bShort) archive.WriteFile("B/15x - Short.mp3", TrackBytes(60));
    }
    SOutcome outcome;
    CMessageLog log;
    {
        CJitteryFileSystem jittery(nConcurrency, strFailingWrite, nSeed, ePace, nStopAt);
        CNotingReport report(outcome);
        try {
            // As TagArchive goes, with a report that notes what the run did.
            g_bTagsPresent = false;
            outcome.m_bStopped =
                WalkArchive(bRemove ? kRemoval : kTagging, report) == EWalkEnd::stopped;
            if (!bRemove && !outcome.m_bStopped) ShowMessage(g_bTagsPresent ? kWritten : kFailed);
        } catch (const CFileException& e) {
            outcome.m_strEndedAt = e.m_strFileName;
        }
        ClearStopRequest();
        outcome.m_nOperations = jittery.Operations();
    }
    outcome.m_messages = log.m_messages;
    outcome.m_bTagsPresent = g_bTagsPresent;
    outcome.m_tree = SnapshotTree(archive.Root());
    return outcome;
}

TEST(ManyInFlight, TheUserSeesWhatOneAtATimeShowsAndEveryFileEndsAsItWould) {
    const struct {
        const char* pszName;
        bool bShort;
        const char* pszFailingWrite;
        bool bRemove = false;
    } kCases[] = {
        {"mixed", false, ""},
        {"short track mid-album", true, ""},
        {"failing write mid-album", false, "B/16 - Song 6.mp3"},
        {"removal", false, "", true},
        // Blocks taken off tracks after the short one are put back.
        {"removal with a short track mid-album", true, "", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        const SOutcome reference = RunArchive(c.bShort, 1, c.pszFailingWrite, 1, c.bRemove);
        EXPECT_EQ(reference.m_strEndedAt.has_value(), c.bShort || *c.pszFailingWrite);
        EXPECT_TRUE(reference.m_widths.empty());  // one at a time all along
        // At several widths, and with the width changing during the run.
        const struct {
            std::size_t nMost;
            EPace ePace;
        } kRuns[] = {{4, EPace::slow},
                     {16, EPace::slow},
                     {128, EPace::slow},
                     {16, EPace::slowThenFast},
                     {16, EPace::fastThenSlow}};
        unsigned nSeed = 2;
        for (const auto& r : kRuns) {
            SCOPED_TRACE(testing::Message() << "at most " << r.nMost << ", pace "
                                            << static_cast<int>(r.ePace) << ", seed " << nSeed);
            const SOutcome run =
                RunArchive(c.bShort, r.nMost, c.pszFailingWrite, nSeed++, c.bRemove, r.ePace);
            EXPECT_EQ(run.m_messages, reference.m_messages);
            EXPECT_EQ(run.m_strEndedAt, reference.m_strEndedAt);
            EXPECT_EQ(run.m_bTagsPresent, reference.m_bTagsPresent);
            EXPECT_EQ(run.m_tree, reference.m_tree);
            // A run that a short track ends may end before the storage turns slow.
            if (reference.m_strEndedAt) continue;
            ASSERT_FALSE(run.m_widths.empty()) << "the run never went wide";
            EXPECT_EQ(run.m_widths.front(), r.nMost);
        }
    }
}

// The width follows the storage during the run: slow and then fast, the run goes wide and back
// to one at a time; fast and then slow, the other way; and what it tells and leaves is what one
// at a time tells and leaves.
TEST(ManyInFlight, TheWidthFollowsTheStorageDuringTheRun) {
    const SOutcome reference = RunArchive(false, 1, "", 1, false, EPace::slow, 4);
    for (const EPace ePace : {EPace::slowThenFast, EPace::fastThenSlow}) {
        SCOPED_TRACE(static_cast<int>(ePace));
        const SOutcome run = RunArchive(false, 16, "", 7, false, ePace, 4);
        EXPECT_EQ(run.m_messages, reference.m_messages);
        EXPECT_EQ(run.m_tree, reference.m_tree);
        ASSERT_FALSE(run.m_widths.empty()) << "the run never went wide";
        EXPECT_EQ(run.m_widths.front(), 16U);
        if (ePace == EPace::slowThenFast) {
            EXPECT_EQ(run.m_widths.back(), 1U) << "the run stayed wide over a fast storage";
        }
    }
}

// The user stops the run at a random moment, one at a time or many in flight, tagging or taking
// tags off: the run ends at a track boundary, telling nothing after it; every track told ends as
// the run one at a time leaves it, and every other as it was before the run.
TEST(ManyInFlight, AStopEndsTheRunAtATrackAsOneAtATimeWouldEndThere) {
    std::mt19937 random(20261213);
    for (const bool bRemove : {false, true}) {
        const SOutcome before = RunArchive(false, 1, "", 1, bRemove, EPace::slow, 1, 1);
        ASSERT_TRUE(before.m_bStopped);
        ASSERT_TRUE(before.m_told.empty());
        const SOutcome reference = RunArchive(false, 1, "", 1, bRemove, EPace::slow, 1);
        ASSERT_FALSE(reference.m_bStopped);
        std::uniform_int_distribution<std::size_t> stopAt(2, reference.m_nOperations);
        for (const std::size_t nWidth : {1, 4, 64}) {
            for (int i = 0; i < 4; ++i) {
                const std::size_t nStopAt = stopAt(random);
                SCOPED_TRACE(testing::Message() << (bRemove ? "removal" : "tagging") << ", width "
                                                << nWidth << ", stopped at operation " << nStopAt);
                const SOutcome run =
                    RunArchive(false, nWidth, "", nStopAt, bRemove, EPace::slow, 1, nStopAt);
                ASSERT_TRUE(run.m_bStopped);
                ASSERT_LE(run.m_told.size(), reference.m_told.size());
                EXPECT_TRUE(
                    std::equal(run.m_told.begin(), run.m_told.end(), reference.m_told.begin()));
                // No completion box; the boxes told are the reference's first ones.
                ASSERT_LE(run.m_messages.size(), reference.m_messages.size());
                EXPECT_TRUE(std::equal(run.m_messages.begin(), run.m_messages.end(),
                                       reference.m_messages.begin()));
                EXPECT_EQ(run.m_strEndedAt, std::nullopt);
                const std::set<std::string> told(run.m_told.begin(), run.m_told.end());
                ASSERT_EQ(run.m_tree.size(), before.m_tree.size());
                for (const auto& [strPath, entry] : run.m_tree) {
                    const auto& expected = told.contains(strPath) ? reference.m_tree.at(strPath)
                                                                  : before.m_tree.at(strPath);
                    EXPECT_EQ(entry, expected) << strPath;
                }
            }
        }
    }
}

// A share 20 ms away whose first track's opening is held a while longer: the user stops the run
// then, with the tracks after it done and their blocks written ahead.
class CSlowHeadFileSystem final : public CForwardingFileSystem {
public:
    explicit CSlowHeadFileSystem(std::string strHead) : m_strHead(std::move(strHead)) {}
    std::size_t Concurrency() const noexcept override { return 64; }
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        if (strPath == m_strHead && !m_bHeld.exchange(true)) {
            m_stopped = std::chrono::steady_clock::now();
            RequestStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return Slow(CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened));
    }
    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        return Slow(CForwardingFileSystem::ReadAt(hFile, nPosition, pBuffer, nCount, pnRead));
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        return Slow(CForwardingFileSystem::WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten));
    }
    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        return Slow(CForwardingFileSystem::SetLength(hFile, nLength));
    }
    // A slow listing has the run go wide from the start.
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
    std::chrono::steady_clock::time_point Stopped() const { return m_stopped; }

private:
    static SysError Slow(SysError nError) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return nError;
    }

    const std::string m_strHead;
    std::atomic<bool> m_bHeld{false};
    std::chrono::steady_clock::time_point m_stopped;
};

// Stopping waits for the operations in flight, and takes back the blocks written ahead all at
// once: some 60 tracks' undos one after another would take seconds on such a share.
TEST(ManyInFlight, AStopTakesBackWhatWasWrittenAheadAllAtOnce) {
    CTempArchive archive;
    for (int a = 0; a < 2; ++a) {
        archive.MakeDir("Album " + std::to_string(a));
        for (int t = 0; t < 60; ++t)
            archive.WriteFile(
                "Album " + std::to_string(a) + "/" + std::to_string(10 + t) + " - Song.mp3",
                TrackBytes(300));
    }
    // The first track in listing order, whichever album the listing gives first.
    std::string strHead;
    {
        CFileFind albums;
        ASSERT_TRUE(albums.FindFile(archive.Root(), "*"));
        while (albums.FindNextFile())
            if (albums.IsDirectory() && !albums.IsDots()) break;
        CFileFind tracks;
        ASSERT_TRUE(tracks.FindFile(archive.Root() + "/" + albums.GetFileName(), "*.mp3"));
        ASSERT_TRUE(tracks.FindNextFile());
        strHead = albums.GetFileName() + "/" + tracks.GetFileName();
    }
    const CMessageLog quiet;
    CSlowHeadFileSystem slow(strHead);
    const auto before = SnapshotTree(archive.Root());
    CRunReport report;
    ASSERT_EQ(WalkArchive(kTagging, report), EWalkEnd::stopped);
    const auto took = std::chrono::steady_clock::now() - slow.Stopped();
    ClearStopRequest();
    EXPECT_EQ(SnapshotTree(archive.Root()), before) << "a block written ahead was kept";
    // The held opening (0.2 s) and a few round trips; one undo after another: over 3 s.
    EXPECT_LT(took, std::chrono::seconds(2));
}

}  // namespace

namespace {

// Two album folders that lead to one folder (a link to an album): each track is reached twice,
// at once; the second reach waits for the first instead of taking our own lock for another
// program's, so no track is reported as unopenable and none gets two blocks.
TEST(ManyInFlight, OneFileReachedTwiceAtOnceIsNoStranger) {
    for (unsigned nSeed = 2; nSeed < 8; ++nSeed) {
        CTempArchive archive;
        archive.MakeDir("A");
        for (int i = 0; i < 8; ++i)
            archive.WriteFile("A/1" + std::to_string(i) + " - Song.mp3", TrackBytes(200 + i));
        ASSERT_EQ(::symlink("A", (archive.Root() + "/Link").c_str()), 0);
        CMessageLog log;
        {
            CJitteryFileSystem jittery(16, "", nSeed);
            TagArchive();
        }
        EXPECT_EQ(log.m_messages, Messages{kWritten});
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(archive.ReadFile("A/1" + std::to_string(i) + " - Song.mp3"),
                      Tagged(TrackBytes(200 + i), "Song"));
    }
}

}  // namespace

namespace {

// Writes strText to a file of /proc; false where it cannot.
bool WriteProc(const char* pszPath, const std::string& strText) {
    std::ofstream out(pszPath);
    return static_cast<bool>(out << strText << std::flush);
}

// In a child process: a mount namespace of its own (and a user namespace where we are not root),
// so that a small file system can be mounted and goes with the child.
bool EnterMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) return ::unshare(CLONE_NEWNS) == 0;
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           WriteProc("/proc/self/setgroups", "deny") &&
           WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A 1 MiB tmpfs on strDir holding the archive, filled up so that exactly one page stays free.
bool MountAlmostFullDisk(const std::string& strDir,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         std::string& strWhy) {
    if (::mount("tmpfs", strDir.c_str(), "tmpfs", 0, "size=1m") != 0) {
        strWhy = "no tmpfs can be mounted";
        return false;
    }
    const std::filesystem::path disk(strDir);
    for (const auto& [strPath, strBytes] : files) {
        std::filesystem::create_directories((disk / strPath).parent_path());
        std::ofstream(disk / strPath, std::ios::binary) << strBytes;
    }
    const int fd = ::open((strDir + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string strPage(4096, 'f');
    off_t nPages = 0;
    while (::write(fd, strPage.data(), strPage.size()) == static_cast<ssize_t>(strPage.size()))
        ++nPages;
    const bool bFreed = nPages > 0 && ::ftruncate(fd, (nPages - 1) * 4096) == 0;
    ::close(fd);
    struct statvfs info {};
    if (!bFreed || ::statvfs(strDir.c_str(), &info) != 0 || info.f_bfree != 1 ||
        info.f_frsize != 4096) {
        strWhy = "the small disk did not end with one free page";
        return false;
    }
    return true;
}

// A slow share that holds the write to one track until a write to another has returned (or a
// long while has passed), as it might let them finish.
class CHoldingFileSystem final : public CForwardingFileSystem {
public:
    CHoldingFileSystem(std::string strHeld, std::string strFirst)
        : m_strHeld(std::move(strHeld)), m_strFirst(std::move(strFirst)) {}

    // Every opening and listing a round trip, as on a share: the run goes wide.
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        const std::string strPath = PathOf(hFile);
        std::unique_lock lock(m_mutex);
        if (strPath == m_strHeld && !m_bHeldOnce) {
            m_bHeldOnce = true;
            m_bOvertaken =
                m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_bFirstWritten; });
        }
        lock.unlock();
        const SysError nError =
            CForwardingFileSystem::WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
        if (strPath == m_strFirst) {
            lock.lock();
            m_bFirstWritten = true;
            m_cv.notify_all();
        }
        return nError;
    }
    std::size_t Concurrency() const noexcept override { return 16; }
    bool Overtaken() const noexcept { return m_bOvertaken; }

private:
    const std::string m_strHeld;
    const std::string m_strFirst;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bHeldOnce = false;
    bool m_bFirstWritten = false;
    bool m_bOvertaken = false;
};

// What a run left: the file that ended it and the bytes of every track, told as text.
std::string DescribeEnd(const std::optional<CFileException>& exception,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& strDir) {
    std::ostringstream out;
    out << "ended at: " << (exception ? exception->m_strFileName : "(completed)") << "\n";
    for (const auto& [strPath, strBytes] : files) {
        std::ifstream in(std::filesystem::path(strDir) / strPath, std::ios::binary);
        const std::string strNow{std::istreambuf_iterator<char>(in), {}};
        out << strPath << ": "
            << (strNow == strBytes ? "as it was"
                : strNow.size() == strBytes.size() + kTagBlockSize &&
                        strNow.compare(0, strBytes.size(), strBytes) == 0
                    ? "tagged"
                    : "CHANGED OTHERWISE")
            << "\n";
    }
    return out.str();
}

// With one free page on the disk and two tracks that each need one, the earlier in listing order
// of an album and the first of the next: one at a time tags the earlier and stops at the later.
// With tracks in flight the later may be written first and take the page; the run then takes it
// back and gives the earlier its turn again, so it stops where one at a time stops.
TEST(ManyInFlight, AFullDiskStopsTheRunWhereOneAtATimeWouldStop) {
    CTempArchive archive;
    const std::vector<std::pair<std::string, std::string>> files = {
        // Whichever album the listing gives first, one of its tracks is untagged and so is one
        // of the next; every other track is tagged already.
        {"A/10 - One.mp3", Tagged(TrackBytes(4096 - kTagBlockSize), "One")},
        {"A/11 - Two.mp3", TrackBytes(4096)},
        {"B/10 - One.mp3", TrackBytes(4096)},
        {"B/11 - Two.mp3", Tagged(TrackBytes(4096 - kTagBlockSize), "Two")},
    };
    const std::string strDisk = archive.Root() + "/disk";
    std::filesystem::create_directory(strDisk);
    const SChildResult result = RunInChild(
        [&](int fdOut) {
            const auto Say = [fdOut](const std::string& strText) {
                return ::write(fdOut, strText.data(), strText.size()) ==
                       static_cast<ssize_t>(strText.size());
            };
            std::string strWhy;
            if (!EnterMountNamespace() ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return Say("no mount namespace of our own here"), 77;
            // One run over a fresh disk; gives what it left.
            const auto Run = [&](const std::function<void()>& fnRun) -> std::string {
                if (!MountAlmostFullDisk(strDisk, files, strWhy)) return {};
                if (::chdir(strDisk.c_str()) != 0) return {};
                std::optional<CFileException> exception;
                const CMessageLog quiet;
                try {
                    fnRun();
                } catch (const CFileException& e) {
                    exception = e;
                }
                std::string strEnd = DescribeEnd(exception, files, strDisk);
                if (::chdir(archive.Root().c_str()) != 0 || ::umount(strDisk.c_str()) != 0)
                    return {};
                return strEnd;
            };
            const std::string strOneAtATime = Run([] {
                CJitteryFileSystem serial(1, "", 1);
                TagArchive();
            });
            if (strOneAtATime.empty()) return Say(strWhy), 77;
            // Which of the two took the page one at a time, and which found none.
            std::string strTagged;
            std::string strStopped;
            for (const char* pszPath : {"A/11 - Two.mp3", "B/10 - One.mp3"}) {
                if (strOneAtATime.find(std::string(pszPath) + ": tagged") != std::string::npos)
                    strTagged = pszPath;
            }
            const std::size_t nAt = strOneAtATime.find("ended at: ") + 10;
            strStopped = strOneAtATime.substr(nAt, strOneAtATime.find('\n') - nAt);
            bool bOvertaken = false;
            const std::string strMany = Run([&] {
                CHoldingFileSystem holding(strTagged, strStopped);
                const auto told = std::unique_ptr<void, std::function<void(void*)>>(
                    &holding, [&](void*) { bOvertaken = holding.Overtaken(); });
                TagArchive();
            });
            Say("one at a time:\n" + strOneAtATime + "\x1e" + "many in flight:\n" + strMany +
                "\x1e" + (bOvertaken ? "overtaken" : "not overtaken"));
            return 0;
        },
        std::chrono::seconds(60));
    if (ExitStatus(result) == 77) GTEST_SKIP() << result.m_strOutput;
    ASSERT_EQ(ExitStatus(result), 0) << result.m_strOutput;
    const std::string& strOut = result.m_strOutput;
    const std::size_t nFirst = strOut.find('\x1e');
    const std::size_t nSecond = strOut.find('\x1e', nFirst + 1);
    ASSERT_NE(nSecond, std::string::npos) << strOut;
    const std::string strOneAtATime = strOut.substr(0, nFirst);
    // The case the test is about: the later track's block really went first.
    EXPECT_EQ(strOut.substr(nSecond + 1), "overtaken") << strOut;
    EXPECT_EQ(strOut.substr(nFirst + 1, nSecond - nFirst - 1),
              "many in flight:" + strOneAtATime.substr(strOneAtATime.find('\n')));
}

}  // namespace
