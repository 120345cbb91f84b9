// The run on a network share, played by slowfs (every request one round trip, nothing cached):
// with locks forwarded to the server, whose lock of a closed handle goes only after the close
// has returned, the run never trips over its own lock; a track another program holds locked is
// still refused, once, and the rest tagged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../../bench/slowfs/slowfs_mount.h"
#include "../../platform/codepage.h"
#include "../support/archive.h"
#include "child.h"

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
    std::string strRefusedOnce = kNotFound + '\n';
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
