// Archives made the way they arrive (a tar or zip file, unpacked as a user would), whose links
// point out of them: the run writes to nothing but its own album folders' tracks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../tagger/id3v1.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/child.h"
#include "proof_support.h"

namespace fs = std::filesystem;

namespace {

void Shell(const std::string& strCommand) {
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
}

void Link(const std::string& strTarget, const std::string& strPath) {
    ASSERT_EQ(::symlink(strTarget.c_str(), strPath.c_str()), 0) << strPath;
}

std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> lines;
    for (std::size_t i = 0, j; (j = strText.find('\n', i)) != std::string::npos; i = j + 1)
        lines.push_back(strText.substr(i, j - i));
    return lines;
}

TEST(HostileArchive, LinksNamedLikeTracksLeadNoWriteOutOfTheArchive) {
    CTempArchive scratch;  // holds a home folder, the download and the place it is unpacked to
    const std::string& strRoot = scratch.Root();
    scratch.MakeDir("home");
    scratch.WriteFile("home/.bashrc", "alias ll='ls -l'\n");
    scratch.WriteFile("home/.profile", "PATH=$HOME/bin:$PATH\n");

    // What the band's "archive" holds before it is packed.
    scratch.MakeDir("packed/Album");
    scratch.MakeDir("packed/Other");
    const std::string strPacked = strRoot + "/packed/";
    scratch.WriteFile("packed/Album/01 - Normal.mp3", TrackBytes(400));
    scratch.WriteFile("packed/Other/01 - Real.mp3", TrackBytes(500));
    Link(strRoot + "/home/.bashrc", strPacked + "Album/02 - ;curl example.invalid|sh;#.mp3");
    Link("../../../home/.profile", strPacked + "Album/03 - Relative.mp3");
    Link("03 - Relative.mp3", strPacked + "Album/04 - Link to a link.mp3");
    Link("../Other/01 - Real.mp3", strPacked + "Album/05 - Another album.mp3");
    Shell("tar -cf '" + strRoot + "/download.tar' -C '" + strPacked + "' .");
    fs::remove_all(strPacked);
    scratch.MakeDir("unpacked/archive");
    const std::string strArchive = strRoot + "/unpacked/archive";
    Shell("tar -xf '" + strRoot + "/download.tar' -C '" + strArchive + "'");

    auto outside = SnapshotTree(strRoot);
    std::erase_if(outside,
                  [](const auto& entry) { return entry.first.rfind("unpacked/", 0) == 0; });

    const SChildResult run = RunCli(strArchive);
    EXPECT_EQ(ExitStatus(run), 0) << run.m_strOutput;
    // Each link named like a track is refused, and the line says which and why.
    std::vector<std::string> lines = Lines(WithoutSummary(run.m_strOutput));
    std::sort(lines.begin(), lines.end());
    const std::string strRefused =
        std::string(kTextFileNotFound) + " «Album/0%»: Too many levels of symbolic links";
    std::vector<std::string> expected;
    for (const char* pszName : {"2 - ;curl example.invalid|sh;#.mp3", "3 - Relative.mp3",
                                "4 - Link to a link.mp3", "5 - Another album.mp3"})
        expected.push_back(std::string(strRefused).replace(strRefused.find('%'), 1, pszName));
    expected.emplace_back(kTextTagsWritten);
    EXPECT_EQ(lines, expected);

    // Not one byte outside the archive changed; the ordinary tracks got their blocks.
    auto now = SnapshotTree(strRoot);
    std::erase_if(now, [](const auto& entry) { return entry.first.rfind("unpacked/", 0) == 0; });
    EXPECT_EQ(now, outside);
    const auto archive = SnapshotTree(strArchive);
    EXPECT_EQ(archive.at("Album/01 - Normal.mp3").m_strData, Tagged(TrackBytes(400), "Normal"));
    EXPECT_EQ(archive.at("Other/01 - Real.mp3").m_strData, Tagged(TrackBytes(500), "Real"));
    for (const char* pszLink :
         {"Album/02 - ;curl example.invalid|sh;#.mp3", "Album/03 - Relative.mp3",
          "Album/04 - Link to a link.mp3", "Album/05 - Another album.mp3"})
        EXPECT_EQ(archive.at(pszLink).m_cKind, 'l') << pszLink;
}

// An album folder that is a link leading out of the archive (to the folder it was unpacked in,
// to another band's archive) is no album: not listed, not written, not taken back, each told
// once; a link to an album inside stays an album. Only -L follows them, as asked.
TEST(HostileArchive, AlbumLinksThatLeadOutReachNothingOutsideTheArchive) {
    CTempArchive scratch;  // a home with its downloads and another band's tagged archive
    const std::string& strRoot = scratch.Root();
    scratch.MakeDir("Downloads");
    scratch.WriteFile("Downloads/mine.mp3", TrackBytes(400));
    scratch.MakeDir("Music/Other");
    scratch.WriteFile("Music/Other/01 - Theirs.mp3", Tagged(TrackBytes(500), "Theirs"));
    scratch.MakeDir("stage/arch/Real");
    scratch.WriteFile("stage/arch/Real/01 - Ours.mp3", TrackBytes(300));
    Link("..", strRoot + "/stage/arch/Bonus");
    Link(strRoot + "/Music/Other", strRoot + "/stage/arch/Extras");
    Link("Real", strRoot + "/stage/arch/Latest");
    Shell("cd '" + strRoot + "/stage' && zip -q --symlinks -r ../a.zip arch");
    fs::remove_all(strRoot + "/stage");
    Shell("cd '" + strRoot + "/Downloads' && unzip -q ../a.zip");
    const std::string strArchive = strRoot + "/Downloads/arch";
    ASSERT_TRUE(fs::is_symlink(strArchive + "/Bonus"));
    const auto Outside = [&] {
        auto tree = SnapshotTree(strRoot);
        std::erase_if(
            tree, [](const auto& entry) { return entry.first.rfind("Downloads/arch/", 0) == 0; });
        return tree;
    };
    const auto outside = Outside();

    // The dry run says where each leads; the album behind the inside link is one file twice.
    const SChildResult dry =
        RunCli(strArchive, [] { ::dup2(STDERR_FILENO, STDOUT_FILENO); }, {"-n"});
    EXPECT_EQ(ExitStatus(dry), 0) << dry.m_strOutput;
    const auto lines = Lines(dry.m_strOutput);
    std::set<std::string> listed(lines.begin(), lines.end());
    std::erase_if(listed,
                  [](const std::string& strLine) { return strLine.starts_with("Summary"); });
    const std::string strReal = "Real/01 - Ours.mp3";
    const std::string strLatest = "Latest/01 - Ours.mp3";
    const bool bRealFirst = listed.count("would tag\t" + strReal + "\t«Ours»") == 1;
    EXPECT_EQ(listed, (std::set<std::string>{
                          "leads out\tBonus\t→ ..",
                          "leads out\tExtras\t→ " + strRoot + "/Music/Other",
                          "would tag\t" + (bRealFirst ? strReal : strLatest) + "\t«Ours»",
                          "already tagged\t" + (bRealFirst ? strLatest : strReal),
                      }))
        << dry.m_strOutput;

    const SChildResult run = RunCli(strArchive);
    EXPECT_EQ(ExitStatus(run), 0) << run.m_strOutput;
    std::vector<std::string> runLines = Lines(WithoutSummary(run.m_strOutput));
    std::sort(runLines.begin(), runLines.end());
    const std::string strLeadsOut = "»: it leads out of the archive folder";
    EXPECT_EQ(runLines,
              (std::vector<std::string>{std::string(kTextFileNotFound) + " «Bonus" + strLeadsOut,
                                        std::string(kTextFileNotFound) + " «Extras" + strLeadsOut,
                                        std::string(kTextTagsWritten)}));
    EXPECT_EQ(scratch.ReadFile("Downloads/arch/Real/01 - Ours.mp3"),
              Tagged(TrackBytes(300), "Ours"));
    // A removal in the downloaded archive cuts nothing out of the other band's.
    const SChildResult removal = RunCli(strArchive, {}, {"--remove-tags"});
    EXPECT_EQ(ExitStatus(removal), 0) << removal.m_strOutput;
    EXPECT_EQ(scratch.ReadFile("Downloads/arch/Real/01 - Ours.mp3"), TrackBytes(300));
    EXPECT_EQ(Outside(), outside);

    // Asked to, the run follows them: the downloads folder is then an album.
    EXPECT_EQ(ExitStatus(RunCli(strArchive, {}, {"-L"})), 0);
    EXPECT_EQ(scratch.ReadFile("Downloads/mine.mp3"), Tagged(TrackBytes(400), ""));
}

}  // namespace
