// The run on a network share, played by slowfs (every request one round trip, nothing cached):
// with locks forwarded to the server, whose lock of a closed handle goes only after the close
// has returned, the run never trips over its own lock; a track another program holds locked is
// still refused, once, and the rest tagged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "../../bench/slowfs/slowfs_mount.h"
#include "../../platform/codepage.h"
#include "../../platform/file_find.h"
#include "../../tagger/tag_removal.h"
#include "../support/archive.h"
#include "../support/child.h"
#include "../support/forwarding_file_system.h"

namespace {

constexpr long kDelayMicros = 200;
constexpr int kAlbums = 20;
constexpr int kPerAlbum = 12;

std::string TrackPath(int nAlbum, int nTrack) {
    return "Альбом " + std::to_string(nAlbum) + "/" + std::to_string(10 + nTrack) + " - Песня " +
           std::to_string(nTrack) + ".mp3";
}
std::string Title(int nTrack) { return Utf8ToCp1251("Песня " + std::to_string(nTrack)); }
std::string Original(int nTrack) { return TrackBytes(4096 + static_cast<std::size_t>(nTrack)); }

class SlowShare : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (int a = 0; a < kAlbums; ++a) m_archive.MakeDir("Альбом " + std::to_string(a));
        Untag();
        try {
            m_pMount = std::make_unique<CSlowfsMount>(m_archive.Root(), kDelayMicros, GetParam());
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << "slowfs cannot be mounted here: " << e.what();
        }
    }

    void Untag() const {
        for (int a = 0; a < kAlbums; ++a)
            for (int t = 0; t < kPerAlbum; ++t) m_archive.WriteFile(TrackPath(a, t), Original(t));
    }

    // Every track tagged but the one given (album, track), which is as it was.
    void ExpectTaggedBut(int nAlbum = -1, int nTrack = -1) const {
        for (int a = 0; a < kAlbums; ++a) {
            for (int t = 0; t < kPerAlbum; ++t) {
                const bool bSpared = a == nAlbum && t == nTrack;
                const std::string strBytes = m_archive.ReadFile(TrackPath(a, t));
                ASSERT_TRUE(strBytes == (bSpared ? Original(t) : Tagged(Original(t), Title(t))))
                    << TrackPath(a, t) << (bSpared ? " was written" : " is not tagged as it should")
                    << " (" << strBytes.size() << " bytes)";
            }
        }
    }

    // The run's messages, one a line, less the front end's closing summary.
    std::string Run() const {
        const SChildResult result = RunCli(m_pMount->Point());
        EXPECT_FALSE(result.m_bTimedOut);
        EXPECT_EQ(ExitStatus(result), 0) << result.m_strOutput;
        std::string strMessages = result.m_strOutput;
        const std::size_t nSummary = strMessages.find("\nSummary: ");
        if (nSummary != std::string::npos) strMessages.resize(nSummary + 1);
        return strMessages;
    }

    CTempArchive m_archive;  // the share's own folder, outlives the mount
    std::unique_ptr<CSlowfsMount> m_pMount;
};

TEST_P(SlowShare, NoRunTripsOverItsOwnLock) {
    // One track refused in 4 of 48 runs of the like, when each was closed and reopened to write.
    for (int nRun = 0; nRun < 16; ++nRun) {
        SCOPED_TRACE("run " + std::to_string(nRun));
        ASSERT_EQ(Run(), kWritten + "\n");
        ExpectTaggedBut();
        ASSERT_EQ(Run(), kWritten + "\n");
        ExpectTaggedBut();
        Untag();
    }
}

TEST_P(SlowShare, ATrackAnotherProgramHoldsIsStillRefused) {
    constexpr int kAlbum = 9, kTrack = 5;
    std::string strRefusedOnce =
        kNotFound + " «" + TrackPath(kAlbum, kTrack) + "»: another program is using it\n";
    strRefusedOnce += kWritten + '\n';
    for (int nRun = 0; nRun < 3; ++nRun) {
        SCOPED_TRACE("run " + std::to_string(nRun));
        // Held through the share, as another client of it would, for the whole run.
        const int fd = ::open((m_pMount->Point() + "/" + TrackPath(kAlbum, kTrack)).c_str(),
                              O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const std::string strOutput = Run();
        ::close(fd);
        ASSERT_EQ(strOutput, strRefusedOnce);
        ExpectTaggedBut(kAlbum, kTrack);
        Untag();
    }
}

INSTANTIATE_TEST_SUITE_P(Locks, SlowShare, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Forwarded" : "InTheKernel";
                         });

}  // namespace

namespace {

// Another machine appends to a track on the share after the run has listed its album and before
// it opens the track: the share client's cache still reports the old length.
class CAppendsBeforeTheOpening final : public CForwardingFileSystem {
public:
    CAppendsBeforeTheOpening(std::string strBacking, std::string strBytes)
        : m_strBacking(std::move(strBacking)), m_strBytes(std::move(strBytes)) {}
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        if (!m_bDone) {
            m_bDone = true;
            const int fd = ::open(m_strBacking.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            m_bAppended = fd >= 0 && ::write(fd, m_strBytes.data(), m_strBytes.size()) ==
                                         static_cast<ssize_t>(m_strBytes.size());
            if (fd >= 0) ::close(fd);
        }
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    std::size_t Concurrency() const noexcept override { return 1; }
    bool Appended() const noexcept { return m_bAppended; }

private:
    const std::string m_strBacking;
    const std::string m_strBytes;
    bool m_bDone = false;
    bool m_bAppended = false;
};

// On a share whose client caches lengths (as sshfs does, for 20 s), no byte another machine
// appended is ever written over: the run asks the server for the length once it holds the
// track, and finds the other block there.
TEST(StaleLengthShare, AnotherMachinesBlockIsNeverOverwritten) {
    const std::string strTheirBlock = OtherBlock();
    const std::string strOurs = Tagged(TrackBytes(1000), "Song");
    const struct {
        const char* pszWhat;
        std::string strBefore;
        std::string strAppended;
        CTrackAction action;
    } kCases[] = {
        {"tagging", TrackBytes(1000), strTheirBlock, kTagging},
        {"removal", strOurs, strTheirBlock, kRemoval},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        CTempArchive share;
        share.MakeDir("A");
        share.WriteFile("A/01 - Song.mp3", c.strBefore);
        std::unique_ptr<CSlowfsMount> pMount;
        try {
            pMount = std::make_unique<CSlowfsMount>(share.Root(), SSlowShare{0, false, 20});
        } catch (const std::runtime_error& e) {
            GTEST_SKIP() << "slowfs cannot be mounted here: " << e.what();
        }
        const std::string strBacking = share.Root() + "/A/01 - Song.mp3";
        ASSERT_EQ(::chdir(pMount->Point().c_str()), 0);
        bool bAppended = false;
        {
            const CMessageLog quiet;
            CAppendsBeforeTheOpening other(strBacking, c.strAppended);
            CRunReport report;
            WalkArchive(c.action, report);
            bAppended = other.Appended();
        }
        ASSERT_EQ(::chdir(share.Root().c_str()), 0);
        pMount.reset();
        ASSERT_TRUE(bAppended);
        EXPECT_EQ(share.ReadFile("A/01 - Song.mp3"), c.strBefore + c.strAppended);
    }
}

}  // namespace

namespace {

// A share whose file system keeps no numbers of its own (sshfs, as it ships) lists every entry
// as "unknown": the run takes no two files for one, so none waits for another, while one album
// reached by two names (a link to it) is still one album of files reached twice.
TEST(UnknownNumbersShare, NoTrackWaitsForAnotherAndAnAlbumLinkStaysOneFolder) {
    CTempArchive share;
    share.MakeDir("A");
    for (int t = 0; t < 12; ++t)
        share.WriteFile("A/" + std::to_string(10 + t) + " - Song.mp3", Original(t));
    ASSERT_EQ(::symlink("A", (share.Root() + "/Link").c_str()), 0);
    std::unique_ptr<CSlowfsMount> pMount;
    try {
        pMount = std::make_unique<CSlowfsMount>(share.Root(), SSlowShare{1000, false, -1, true});
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "slowfs cannot be mounted here: " << e.what();
    }
    // What the listing says of each file: one key per file, the same under both album names.
    ASSERT_EQ(::chdir(pMount->Point().c_str()), 0);
    std::map<std::string, SFileKey> keys;
    for (const char* pszAlbum : {"A", "Link"}) {
        CFileFind finder;
        ASSERT_TRUE(finder.FindFile(pszAlbum, "*.mp3"));
        while (finder.FindNextFile())
            keys[std::string(pszAlbum) + "/" + finder.GetFileName()] = finder.GetFileKey();
    }
    ASSERT_EQ(::chdir(share.Root().c_str()), 0);
    ASSERT_EQ(keys.size(), 24U);
    std::set<SFileKey> distinct;
    for (const auto& [strPath, key] : keys) {
        EXPECT_TRUE(key.Known()) << strPath;
        distinct.insert(key);
        if (strPath.starts_with("Link/")) {
            EXPECT_EQ(key, keys.at("A/" + strPath.substr(5)));
        }
    }
    EXPECT_EQ(distinct.size(), 12U);

    const SChildResult result = RunCli(pMount->Point());
    EXPECT_EQ(ExitStatus(result), 0) << result.m_strOutput;
    EXPECT_EQ(result.m_strOutput.find(kTextFileNotFound), std::string::npos) << result.m_strOutput;
    EXPECT_NE(result.m_strOutput.find("Summary: 12 tagged now, 12 already tagged"),
              std::string::npos)
        << result.m_strOutput;
    // It went wide, as a share makes it: the files did not wait for each other.
    EXPECT_NE(result.m_strOutput.find(" at once."), std::string::npos) << result.m_strOutput;
}

}  // namespace
