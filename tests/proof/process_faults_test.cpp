// The real front end, as a whole process: killed mid-run, run twice at once, short of
// descriptors, short of room. The archive stays whole every time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../tagger/id3v1.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/child.h"

namespace fs = std::filesystem;

namespace {

struct STrackFile {
    std::string m_strPath;
    std::string m_strBytes;
    std::string m_strSongTitle;
};

std::vector<STrackFile> MakeTracks(int nAlbums, int nPerAlbum, std::size_t nSize = 200,
                                   std::size_t nSpread = 7) {
    std::vector<STrackFile> tracks;
    for (int a = 0; a < nAlbums; ++a) {
        for (int t = 0; t < nPerAlbum; ++t) {
            const std::string strTitle = "Song " + std::to_string(t);
            tracks.push_back({"Album " + std::to_string(a) + "/" + std::to_string(10 + t % 90) +
                                  " - " + strTitle + ".mp3",
                              TrackBytes(nSize + static_cast<std::size_t>(t) % nSpread), strTitle});
        }
    }
    return tracks;
}

void WriteTracks(const std::string& strRoot, const std::vector<STrackFile>& tracks) {
    for (const STrackFile& track : tracks) {
        const fs::path path = fs::path(strRoot) / track.m_strPath;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << track.m_strBytes;
    }
}

// Takes the blocks off again: every track is its original bytes or those plus a block.
void UntagTracks(const std::string& strRoot, const std::vector<STrackFile>& tracks) {
    for (const STrackFile& track : tracks)
        fs::resize_file(fs::path(strRoot) / track.m_strPath, track.m_strBytes.size());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks that every track is as it was or as it was plus exactly its block; gives how many
// carry their block.
std::size_t CountTagged(const std::string& strRoot, const std::vector<STrackFile>& tracks) {
    std::size_t nTagged = 0;
    for (const STrackFile& track : tracks) {
        const std::string strNow = ReadAll(fs::path(strRoot) / track.m_strPath);
        if (strNow == track.m_strBytes) continue;
        EXPECT_EQ(strNow, Tagged(track.m_strBytes, track.m_strSongTitle)) << track.m_strPath;
        ++nTagged;
    }
    return nTagged;
}

std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> lines;
    for (std::size_t i = 0, j; (j = strText.find('\n', i)) != std::string::npos; i = j + 1)
        lines.push_back(strText.substr(i, j - i));
    return lines;
}

void SetLimit(int nResource, rlim_t nLimit) {
    const rlimit limit{nLimit, nLimit};
    if (::setrlimit(nResource, &limit) != 0) ::_exit(125);
}

// Runs the front end with args once in full, then kills it 30 times at random moments within
// that time, with fnReset before each start; after each kill every track must be whole (as it
// was, or with exactly its block). Gives how many kills fell mid-run.
int KillAtRandomMoments(const std::string& strRoot, const std::vector<STrackFile>& tracks,
                        const std::function<void()>& fnReset,
                        const std::vector<std::string>& args = {}) {
    fnReset();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExitStatus(RunCli(strRoot, {}, args)), 0);
    const auto full = std::chrono::steady_clock::now() - start;

    const unsigned nSeed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << nSeed);
    std::mt19937 random(nSeed);
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(full).count());
    int nMidRun = 0;
    for (int nRound = 0; nRound < 30; ++nRound) {
        fnReset();
        const SStartedCli cli = StartCli(strRoot, {}, args);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(cli.m_pid, SIGKILL);
        WaitCli(cli);
        const std::size_t nTagged = CountTagged(strRoot, tracks);
        if (nTagged > 0 && nTagged < tracks.size()) ++nMidRun;
        if (testing::Test::HasFailure()) break;
    }
    testing::Test::RecordProperty("kills_mid_run", nMidRun);
    return nMidRun;
}

TEST(WholeProcess, KilledAtRandomMomentsLeavesEveryTrackWhole) {
    CTempArchive archive;
    const auto tracks = MakeTracks(20, 100);
    WriteTracks(archive.Root(), tracks);
    EXPECT_GT(
        KillAtRandomMoments(archive.Root(), tracks, [&] { UntagTracks(archive.Root(), tracks); }),
        0);
    // Whatever the kill left, a run afterwards completes the archive.
    EXPECT_EQ(ExitStatus(RunCli(archive.Root())), 0);
    EXPECT_EQ(CountTagged(archive.Root(), tracks), tracks.size());
}

TEST(WholeProcess, KilledAtRandomMomentsDuringARemovalLeavesEveryTrackWhole) {
    CTempArchive archive;
    const auto tracks = MakeTracks(20, 100);
    WriteTracks(archive.Root(), tracks);
    // Puts back each block that is missing (every track is whole, so its length tells).
    const auto TagAll = [&] {
        for (const STrackFile& track : tracks) {
            const fs::path path = fs::path(archive.Root()) / track.m_strPath;
            if (fs::file_size(path) == track.m_strBytes.size())
                std::ofstream(path, std::ios::binary | std::ios::app)
                    << Tagged("", track.m_strSongTitle);
        }
    };
    const std::vector<std::string> remove{"--remove-tags"};
    EXPECT_GT(KillAtRandomMoments(archive.Root(), tracks, TagAll, remove), 0);
    // Whatever the kill left, a removal afterwards completes, and a run puts every block back.
    EXPECT_EQ(ExitStatus(RunCli(archive.Root(), {}, remove)), 0);
    EXPECT_EQ(CountTagged(archive.Root(), tracks), 0U);
    EXPECT_EQ(ExitStatus(RunCli(archive.Root())), 0);
    EXPECT_EQ(CountTagged(archive.Root(), tracks), tracks.size());
}

TEST(WholeProcess, TwoCopiesAtOnceNeverGiveAFileTwoBlocks) {
    CTempArchive archive;
    const auto tracks = MakeTracks(20, 100);
    WriteTracks(archive.Root(), tracks);
    int nRefused = 0;
    for (int nRound = 0; nRound < 10; ++nRound) {
        UntagTracks(archive.Root(), tracks);
        const SStartedCli first = StartCli(archive.Root());
        const SStartedCli second = StartCli(archive.Root());
        for (const SChildResult& copy : {WaitCli(first), WaitCli(second)}) {
            EXPECT_EQ(ExitStatus(copy), 0) << copy.m_strOutput;
            auto lines = Lines(WithoutSummary(copy.m_strOutput));
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), kTextTagsWritten);
            lines.pop_back();
            for (const std::string& strLine : lines) {
                // A track the other copy holds, or changed meanwhile, is refused, and says so.
                EXPECT_TRUE(strLine.starts_with(std::string(kTextFileNotFound) + " «Album ") &&
                            (strLine.ends_with("»: another program is using it") ||
                             strLine.ends_with("»: another program changed it during the run")))
                    << strLine;
                ++nRefused;
            }
        }
        CountTagged(archive.Root(), tracks);
        if (HasFailure()) return;
    }
    RecordProperty("refused_openings", nRefused);
    EXPECT_EQ(ExitStatus(RunCli(archive.Root())), 0);
    EXPECT_EQ(CountTagged(archive.Root(), tracks), tracks.size());
}

TEST(WholeProcess, AFewDozenDescriptorsServeThousandsOfTracks) {
    CTempArchive archive;
    const auto tracks = MakeTracks(30, 100);
    WriteTracks(archive.Root(), tracks);
    // Untagged, then all tagged: a descriptor left open per track would soon make openings fail.
    for (int nRun = 0; nRun < 2; ++nRun) {
        const SChildResult run = RunCli(archive.Root(), [] { SetLimit(RLIMIT_NOFILE, 24); });
        EXPECT_EQ(ExitStatus(run), 0);
        EXPECT_EQ(Lines(WithoutSummary(run.m_strOutput)),
                  std::vector<std::string>{std::string(kTextTagsWritten)});
    }
    EXPECT_EQ(CountTagged(archive.Root(), tracks), tracks.size());
}

TEST(WholeProcess, AFileSizeLimitEndsTheRunWithTheTrackUnchanged) {
    // The limit falls at the track's old end (nothing of the block stored), inside the block (a
    // short write), and one byte before the block's end: none of it may stay.
    constexpr rlim_t kLimit = 4096;
    for (const std::size_t nSize :
         {std::size_t{kLimit}, std::size_t{4000}, std::size_t{kLimit - 127}}) {
        SCOPED_TRACE(testing::Message() << "a track of " << nSize << " bytes");
        CTempArchive archive;
        auto tracks = MakeTracks(1, 20, 1000);
        const STrackFile big{"Album 0/99 - Big.mp3", TrackBytes(nSize, 'b'), "Big"};
        tracks.push_back(big);
        WriteTracks(archive.Root(), tracks);
        const SChildResult run = RunCli(archive.Root(), [] { SetLimit(RLIMIT_FSIZE, kLimit); });
        EXPECT_EQ(ExitStatus(run), 2) << run.m_strOutput;
        const auto lines = Lines(WithoutSummary(run.m_strOutput));
        ASSERT_EQ(lines.size(), 1U) << run.m_strOutput;
        const std::string strFull = std::filesystem::canonical(archive.Root()).string();
        EXPECT_EQ(
            lines[0].rfind(
                "Не хватило места на диске для файла «" + strFull + "/" + big.m_strPath + "»", 0),
            0U)
            << lines[0];
        EXPECT_EQ(ReadAll(archive.Root() + "/" + big.m_strPath), big.m_strBytes);
        CountTagged(archive.Root(), tracks);
    }
}

TEST(WholeProcess, AFullFileSystemEndsTheRunWithTheTrackUnchanged) {
    // A small file system of our own needs a user and mount namespace; where the system gives
    // none to us, the file-size limit above stands in for it.
    CTempArchive archive;
    // Tracks that end on a page boundary need a new page for their block.
    const auto tracks = MakeTracks(1, 10, std::size_t{4096} * 2, 1);
    WriteTracks(archive.Root() + "/source", tracks);
    fs::create_directories(archive.Root() + "/mnt");
    std::ofstream(archive.Root() + "/full.sh")
        << "cd '" << archive.Root() << "' || exit 1\n"
        << "mount -t tmpfs -o size=1m tmpfs mnt 2>/dev/null || exit 77\n"
        << "cp -r source/. mnt/ && cd mnt || exit 1\n"
        << "head -c 2m /dev/zero >fill 2>/dev/null\n"
        << "run() { '" ZT_CLI_PATH "' 2>../$1.err; echo $? >../$1.rc; cp -r Album* ../$1/; }\n"
        << "mkdir ../full ../room && run full && rm fill && run room\n";
    const std::string strCommand = "unshare -Urm sh '" + archive.Root() + "/full.sh' 2>/dev/null";
    const int nStatus = std::system(strCommand.c_str());
    if (::access((archive.Root() + "/full").c_str(), F_OK) != 0 && nStatus != 0)
        GTEST_SKIP() << "no unprivileged mount namespace with a tmpfs here";
    ASSERT_EQ(nStatus, 0);
    EXPECT_EQ(ReadAll(archive.Root() + "/full.rc"), "2\n");
    EXPECT_NE(ReadAll(archive.Root() + "/full.err").find("Не хватило места"), std::string::npos);
    EXPECT_EQ(CountTagged(archive.Root() + "/full", tracks), 0U);
    EXPECT_EQ(ReadAll(archive.Root() + "/room.rc"), "0\n");
    EXPECT_EQ(CountTagged(archive.Root() + "/room", tracks), tracks.size());
}

}  // namespace
