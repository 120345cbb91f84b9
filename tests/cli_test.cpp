// The headless front end as scripts and people use it: its options, its exit status, its lines
// on standard output and standard error, and what it does to the archive.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "../cli/front_end.h"
#include "../tagger/tagging.h"
#include "support/archive.h"
#include "support/child.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& strText) { return "'" + strText + "'"; }

std::string Shell(const std::string& strCommand) {
    std::string strOut;
    if (FILE* pPipe = ::popen(strCommand.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pPipe)) > 0;)
            strOut.append(buffer, n);
        ::pclose(pPipe);
    }
    return strOut;
}

// The archive as a checksum tool sees it: every file's sha256 and name.
std::string Sha256Tree(const std::string& strRoot) {
    return Shell("cd " + Quoted(strRoot) +
                 " && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum");
}

// Every entry's kind, size, mode and modification time (to the nanosecond).
std::string Stamps(const std::string& strRoot) {
    return Shell("cd " + Quoted(strRoot) +
                 " && find . -printf '%p %y %s %m %T@\\n' | LC_ALL=C sort");
}

// The stderr of a run split into its lines before the summary, and the summary's figures
// (the time taken, and how many the run kept in flight where it went wide, which vary, left
// out).
struct SErr {
    std::string strLines;
    std::string strSummary;
};

SErr SplitSummary(const std::string& strErr) {
    static const std::regex kSummary(
        R"(^((.*\n)*)(Summary[^\n]*); \d+\.\d\d s(, \d+ at once)?\.\n$)");
    std::smatch match;
    if (!std::regex_match(strErr, match, kSummary)) return {strErr, "(no summary)"};
    return {match[1].str(), match[3].str()};
}

// A dry run's listing: each line's path (as shown) with what it says of it.
std::map<std::string, std::string> Listing(const std::string& strOut) {
    std::map<std::string, std::string> listing;
    for (std::size_t i = 0, j; (j = strOut.find('\n', i)) != std::string::npos; i = j + 1) {
        const std::string strLine = strOut.substr(i, j - i);
        const std::size_t nTab = strLine.find('\t');
        const std::size_t nTab2 = strLine.find('\t', nTab + 1);
        const std::string strPath = strLine.substr(nTab + 1, nTab2 - nTab - 1);
        std::string strWhat = strLine.substr(0, nTab);
        // Appended in two steps: GCC 12 at -O3 takes " " + a temporary for an overlapping copy.
        if (nTab2 != std::string::npos) strWhat.append(" ").append(strLine, nTab2 + 1);
        EXPECT_TRUE(listing.emplace(strPath, strWhat).second) << "listed twice: " << strPath;
    }
    return listing;
}

// The lines of a text, sorted.
std::vector<std::string> SortedLines(const std::string& strText) {
    std::vector<std::string> lines;
    for (std::size_t i = 0, j; (j = strText.find('\n', i)) != std::string::npos; i = j + 1)
        lines.push_back(strText.substr(i, j - i));
    std::sort(lines.begin(), lines.end());
    return lines;
}

const std::string kTrack = TrackBytes(500);

}  // namespace

TEST(Cli, ExitStatusTellsHowTheRunEnded) {
    CTempArchive archive;
    SChildResult r = RunCli(".");
    EXPECT_EQ(ExitStatus(r), 1);
    EXPECT_EQ(SplitSummary(r.m_strOutput).strLines, std::string(kTextTagsFailed) + "\n");

    archive.MakeDir("Альбом");
    archive.MakeDir("Альбом/folder.mp3");
    archive.WriteFile("Альбом/01 - Ночь.mp3", kTrack);
    r = RunCli(".");
    EXPECT_EQ(ExitStatus(r), 0);
    // The engine's words, then which file and why.
    EXPECT_EQ(SplitSummary(r.m_strOutput).strLines, std::string(kTextFileNotFound) +
                                                        " «Альбом/folder.mp3»: Is a directory\n" +
                                                        std::string(kTextTagsWritten) + "\n");
    EXPECT_EQ(archive.ReadFile("Альбом/01 - Ночь.mp3"), Tagged(kTrack, "\xCD\xEE\xF7\xFC"));
    EXPECT_TRUE(r.m_strStdout.empty());

    std::filesystem::remove(archive.Root() + "/Альбом/folder.mp3");
    archive.WriteFile("Альбом/02 - Short.mp3", "tiny");
    r = RunCli(".");
    EXPECT_EQ(ExitStatus(r), 2);
    // One error line naming the file, then the summary of what was done before it.
    const SErr err = SplitSummary(r.m_strOutput);
    EXPECT_EQ(err.strLines.find('\n'), err.strLines.size() - 1) << r.m_strOutput;
    const std::string strFull =
        std::filesystem::canonical(archive.Root()).string() + "/Альбом/02 - Short.mp3";
    EXPECT_NE(err.strLines.find("«" + strFull + "»"), std::string::npos) << r.m_strOutput;
    EXPECT_NE(err.strSummary, "(no summary)");
    EXPECT_EQ(archive.ReadFile("Альбом/02 - Short.mp3"), "tiny");
}

TEST(Cli, AnErrorLineShowsTheNameEscapedNeverRaw) {
    CTempArchive archive;
    archive.MakeDir("Альбом");
    // A retitling sequence, a screen clear, a newline, a backslash and a byte that is not UTF-8.
    const std::string strName = "02 \x1b]0;owned\x07\x1b[2J\nrm \\ \xff.mp3";
    archive.WriteFile("Альбом/" + strName, "short");
    const SChildResult r = RunCli(".", {}, {"-q"});
    EXPECT_EQ(ExitStatus(r), 2);
    const std::string strRoot = std::filesystem::canonical(archive.Root()).string();
    EXPECT_EQ(r.m_strOutput, "Не удалось перейти к нужному месту файла «" + strRoot +
                                 "/Альбом/02 \\x1b]0;owned\\x07\\x1b[2J\\nrm \\\\ \\xff.mp3».\n");
    EXPECT_EQ(archive.ReadFile("Альбом/" + strName), "short");
}

TEST(Cli, TheSummaryCountsTheRunAndQuietLeavesOnlyWhatMustBeSaid) {
    CTempArchive archive;
    for (const char* pszDir : {"A", "B", "Scans", "A/03 - Folder.mp3"}) archive.MakeDir(pszDir);
    archive.WriteFile("A/01 - Ночь.mp3", kTrack);
    archive.WriteFile("A/02 - Old.mp3", Tagged(kTrack, "Old"));
    archive.WriteFile("A/04 - Other.mp3", kTrack + OtherBlock());
    archive.WriteFile("B/01 - Song.MP3", kTrack);

    const std::string kNotFound =
        std::string(kTextFileNotFound) + " «A/03 - Folder.mp3»: Is a directory\n";
    SChildResult r = RunCli(".");
    EXPECT_EQ(ExitStatus(r), 0);
    SErr err = SplitSummary(r.m_strOutput);
    EXPECT_EQ(err.strLines, kNotFound + std::string(kTextTagsWritten) + "\n");
    EXPECT_EQ(err.strSummary,
              "Summary: 2 tagged now, 2 already tagged, 1 could not be opened, in 3 album folders");

    r = RunCli(".", {}, {"--quiet"});
    EXPECT_EQ(ExitStatus(r), 0);
    EXPECT_EQ(r.m_strOutput, kNotFound);  // "File not found :(" is never left out

    r = RunCli(".", {}, {"--remove-tags"});
    EXPECT_EQ(ExitStatus(r), 0);
    err = SplitSummary(r.m_strOutput);
    EXPECT_EQ(err.strLines, kNotFound + std::string(kTextTagsRemoved) + "\n");
    EXPECT_EQ(err.strSummary,
              "Summary: 3 tags removed, 1 left (not ours), 0 tracks without a tag, 1 could not be "
              "opened, in 3 album folders");
    EXPECT_EQ(archive.ReadFile("A/02 - Old.mp3"), kTrack);
    EXPECT_EQ(archive.ReadFile("A/04 - Other.mp3"), kTrack + OtherBlock());

    r = RunCli(".", {}, {"--remove-tags", "-q"});
    EXPECT_EQ(ExitStatus(r), 0);
    EXPECT_EQ(r.m_strOutput, kNotFound);

    // Nothing reachable at all: nothing done, and the status and completion text say so.
    std::filesystem::remove_all(archive.Root() + "/A");
    std::filesystem::remove_all(archive.Root() + "/B");
    r = RunCli(".", {}, {"--remove-tags"});
    EXPECT_EQ(ExitStatus(r), 1);
    err = SplitSummary(r.m_strOutput);
    EXPECT_EQ(err.strLines, std::string(kTextTagsNotRemoved) + "\n");
    EXPECT_EQ(err.strSummary,
              "Summary: 0 tags removed, 0 left (not ours), 0 tracks without a tag, 0 could not be "
              "opened, in 1 album folder");
}

TEST(Cli, DirectoryNamesTheArchiveOrFailsWithItsOwnStatus) {
    CTempArchive archive;
    archive.MakeDir("here/A");
    archive.WriteFile("here/A/01 - Here.mp3", kTrack);
    archive.MakeDir("there/Альбом");
    archive.WriteFile("there/Альбом/01 - There.mp3", kTrack);
    archive.MakeDir("empty");
    archive.WriteFile("empty/loose.mp3", kTrack);
    archive.WriteFile("file", "not a folder");
    fs::current_path(archive.Root() + "/here");
    const std::string strHere = Sha256Tree(archive.Root() + "/here");

    struct SCase {
        std::vector<std::string> args;  // the folder last
        const char* pszError;           // what the one line says after the folder's name
    };
    for (const SCase& c : {SCase{{"-C", "../missing"}, "No such file or directory"},
                           SCase{{"--directory", "../file"}, "Not a directory"},
                           SCase{{"-n", "-C", ""}, "No such file or directory"}}) {
        const SChildResult r = RunCli(".", {}, c.args);
        EXPECT_EQ(ExitStatus(r), 66) << testing::PrintToString(c.args);
        EXPECT_EQ(r.m_strOutput, "zelivar-tagger-cli: cannot enter the folder «" + c.args.back() +
                                     "»: " + c.pszError + "\n");
        EXPECT_TRUE(r.m_strStdout.empty());
    }

    // A folder without albums holds nothing to tag; its loose track stays as it is.
    SChildResult r = RunCli(".", {}, {"-C", "../empty"});
    EXPECT_EQ(ExitStatus(r), 1);
    EXPECT_EQ(SplitSummary(r.m_strOutput).strLines, std::string(kTextTagsFailed) + "\n");
    EXPECT_EQ(SplitSummary(r.m_strOutput).strSummary,
              "Summary: 0 tagged now, 0 already tagged, 0 could not be opened, in 0 album folders");
    EXPECT_EQ(archive.ReadFile("empty/loose.mp3"), kTrack);

    // Bundled with other options, in either spelling: the named folder is the archive.
    r = RunCli(".", {}, {"-nC", "../there"});
    EXPECT_EQ(ExitStatus(r), 0);
    EXPECT_EQ(r.m_strStdout, "would tag\tАльбом/01 - There.mp3\t«There»\n");
    r = RunCli(".", {}, {"--directory=" + archive.Root() + "/there", "-q"});
    EXPECT_EQ(ExitStatus(r), 0);
    EXPECT_EQ(r.m_strOutput, "");
    EXPECT_EQ(archive.ReadFile("there/Альбом/01 - There.mp3"), Tagged(kTrack, "There"));
    EXPECT_EQ(Sha256Tree(archive.Root() + "/here"), strHere);  // the current folder untouched
}

// The figures of a summary, in order (the time taken left out).
std::vector<int> Figures(const std::string& strErr) {
    const std::string strSummary = SplitSummary(strErr).strSummary;
    std::vector<int> figures;
    static const std::regex kNumber(R"(\d+)");
    for (auto it = std::sregex_iterator(strSummary.begin(), strSummary.end(), kNumber);
         it != std::sregex_iterator(); ++it)
        figures.push_back(std::stoi(it->str()));
    return figures;
}

// A file reached under several names (hard links, an album folder and a link to it) is counted
// by the dry run as the run then counts it: changed once, found changed after.
TEST(Cli, ADryRunCountsAFileReachedUnderManyNamesAsTheRunThen) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - One.mp3", kTrack);
    for (const char* pszName : {"A/02 - Two.mp3", "A/03 - Three.mp3", "A/04 - Four.mp3"})
        ASSERT_EQ(::link((archive.Root() + "/A/01 - One.mp3").c_str(),
                         (archive.Root() + "/" + pszName).c_str()),
                  0);
    ASSERT_EQ(::symlink("A", (archive.Root() + "/Latest").c_str()), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--remove-tags"}}) {
        SCOPED_TRACE(args.empty() ? "tagging" : "removal");
        std::vector<std::string> dryArgs = args;
        dryArgs.emplace_back("-n");
        const SChildResult dry = RunCli(".", {}, dryArgs);
        const SChildResult run = RunCli(".", {}, args);
        EXPECT_EQ(ExitStatus(dry), ExitStatus(run));
        EXPECT_EQ(Figures(dry.m_strOutput), Figures(run.m_strOutput))
            << dry.m_strOutput << run.m_strOutput;
        // One file, eight reaches: one changes it.
        EXPECT_EQ(Figures(dry.m_strOutput).at(0), 1) << dry.m_strOutput;
    }
}

TEST(Cli, ADryRunWritesNothingAndListsWhatTheRunThenDoes) {
    CTempArchive archive;
    for (const char* pszDir : {"Первый", "Second", "Scans", "Second/07 - Folder.mp3"})
        archive.MakeDir(pszDir);
    const std::map<std::string, std::string> tracks = {
        {"Первый/01 - Ночь.mp3", kTrack},
        {"Первый/02 - Ours.mp3", Tagged(kTrack, "Ours")},
        {"Первый/03 - Other.mp3", kTrack + OtherBlock()},
        {"Первый/04 - Line\nbreak.mp3", kTrack},
        {"Second/05 - Read only.mp3", kTrack},
        {"Second/06 - Exact.MP3", TrackBytes(128)},
        {"Second/10 - MusicBrainz - Beth Hart - Sinner's Prayer.mp3", kTrack},
    };
    for (const auto& [strPath, strBytes] : tracks) archive.WriteFile(strPath, strBytes);
    ::chmod((archive.Root() + "/Second/05 - Read only.mp3").c_str(), 0444);
    ASSERT_EQ(::symlink("nowhere.mp3", (archive.Root() + "/Second/08 - Gone.mp3").c_str()), 0);
    ASSERT_EQ(
        ::symlink("../Первый/01 - Ночь.mp3", (archive.Root() + "/Second/09 - Link.mp3").c_str()),
        0);
    const std::string strSums = Sha256Tree(archive.Root()), strStamps = Stamps(archive.Root());

    const SChildResult dry = RunCli(".", {}, {"--dry-run"});
    EXPECT_EQ(Sha256Tree(archive.Root()), strSums);
    EXPECT_EQ(Stamps(archive.Root()), strStamps);
    // A listing that cannot be written whole does not pass for done.
    const SChildResult full = RunCli(".",
                                     [] {
                                         const int fdFull = ::open("/dev/full", O_WRONLY);
                                         if (fdFull >= 0) ::dup2(fdFull, STDOUT_FILENO);
                                     },
                                     {"-n", "-q"});
    EXPECT_EQ(ExitStatus(full), 74);
    EXPECT_EQ(full.m_strOutput, "zelivar-tagger-cli: standard output could not be written\n");
    const std::map<std::string, std::string> expected = {
        {"Первый/01 - Ночь.mp3", "would tag «Ночь»"},
        {"Первый/02 - Ours.mp3", "already tagged"},
        {"Первый/03 - Other.mp3", "already tagged"},
        {"Первый/04 - Line\\nbreak.mp3", "would tag «Line\\nbreak»"},
        {"Second/05 - Read only.mp3", "cannot open it may only be read"},
        {"Second/06 - Exact.MP3", "would tag «Exact»"},
        {"Second/07 - Folder.mp3", "cannot open Is a directory"},
        // A link named like a track is never followed.
        {"Second/08 - Gone.mp3", "cannot open Too many levels of symbolic links"},
        {"Second/09 - Link.mp3", "cannot open Too many levels of symbolic links"},
        // The title as the block holds it: its first 30 bytes.
        {"Second/10 - MusicBrainz - Beth Hart - Sinner's Prayer.mp3",
         "would tag «MusicBrainz - Beth Hart - Sinn»"},
    };
    EXPECT_EQ(Listing(dry.m_strStdout), expected);
    EXPECT_EQ(SplitSummary(dry.m_strOutput).strLines, "");
    EXPECT_EQ(SplitSummary(dry.m_strOutput).strSummary,
              "Summary (dry run, nothing written): 4 to tag, 2 already tagged, 4 could not be "
              "opened, in 3 album folders");

    // The real run does just that: the same tracks change, the same ones are not found.
    const SChildResult run = RunCli(".");
    EXPECT_EQ(ExitStatus(run), ExitStatus(dry));
    // Each not found with what the dry run said of it, in listing order.
    std::string strNotFound;
    for (const auto& [strPath, strWhat] : Listing(dry.m_strStdout))
        if (strWhat.starts_with("cannot open "))
            strNotFound += std::string(kTextFileNotFound) + " «" + strPath +
                           "»: " + strWhat.substr(std::strlen("cannot open ")) + "\n";
    EXPECT_EQ(SortedLines(SplitSummary(run.m_strOutput).strLines),
              SortedLines(strNotFound + std::string(kTextTagsWritten) + "\n"));
    for (const auto& [strPath, strBytes] : tracks) {
        const std::string strNow = archive.ReadFile(strPath);
        if (strPath == "Первый/01 - Ночь.mp3")
            EXPECT_EQ(strNow, Tagged(strBytes, "\xCD\xEE\xF7\xFC"));
        else if (strPath == "Первый/04 - Line\nbreak.mp3")
            EXPECT_EQ(strNow, Tagged(strBytes, "Line\nbreak"));
        else if (strPath == "Second/06 - Exact.MP3")
            EXPECT_EQ(strNow, Tagged(strBytes, "Exact"));
        else if (strPath.starts_with("Second/10"))
            EXPECT_EQ(strNow, Tagged(strBytes, "MusicBrainz - Beth Hart - Sinner's Prayer"));
        else
            EXPECT_EQ(strNow, strBytes) << strPath;
    }
}

TEST(Cli, RemovingTagsGivesBackTheArchiveAsItWasBeforeTheRun) {
    CTempArchive archive;
    for (const char* pszDir : {"Первый", "Second", "Scans"}) archive.MakeDir(pszDir);
    archive.WriteFile("Первый/01 - Ночь.mp3", kTrack);
    archive.WriteFile("Первый/02 - A title much longer than thirty bytes.mp3", kTrack);
    archive.WriteFile("Первый/03 - Other.mp3", kTrack + OtherBlock());
    // Tagged by this program under its old name, then renamed: the block no longer matches.
    archive.WriteFile("Первый/04 - New name.mp3", Tagged(kTrack, "Old name"));
    archive.WriteFile("Second/05 - Exact.mp3", TrackBytes(128, 'e'));
    archive.WriteFile("Second/06 - Upper.MP3", TrackBytes(1000, 'u'));
    // Our block after another's, and our block alone: no run of this program writes either.
    archive.WriteFile("Second/07 - Twice.mp3", Tagged(kTrack + OtherBlock(), "Twice"));
    archive.WriteFile("Second/08 - Bare.mp3", Tagged("", "Bare"));
    archive.WriteFile("Scans/front.jpg", "JPEG");
    const std::string strBefore = Sha256Tree(archive.Root());

    ASSERT_EQ(ExitStatus(RunCli(".", {}, {"-q"})), 0);
    const std::string strTagged = Sha256Tree(archive.Root()), strStamps = Stamps(archive.Root());
    const SChildResult dry = RunCli(".", {}, {"--remove-tags", "-n"});
    EXPECT_EQ(ExitStatus(dry), 0);
    const std::map<std::string, std::string> expected = {
        {"Первый/01 - Ночь.mp3", "would remove"},
        {"Первый/02 - A title much longer than thirty bytes.mp3", "would remove"},
        {"Первый/03 - Other.mp3", "not ours"},
        {"Первый/04 - New name.mp3", "not ours"},
        {"Second/05 - Exact.mp3", "would remove"},
        {"Second/06 - Upper.MP3", "would remove"},
        {"Second/07 - Twice.mp3", "not ours"},
        {"Second/08 - Bare.mp3", "not ours"},
    };
    EXPECT_EQ(Listing(dry.m_strStdout), expected);
    EXPECT_EQ(SplitSummary(dry.m_strOutput).strSummary,
              "Summary (dry run, nothing written): 4 tags to remove, 4 to leave (not ours), 0 "
              "tracks without a tag, 0 could not be opened, in 3 album folders");
    EXPECT_EQ(Sha256Tree(archive.Root()), strTagged);
    EXPECT_EQ(Stamps(archive.Root()), strStamps);

    const SChildResult removal = RunCli(".", {}, {"--remove-tags"});
    EXPECT_EQ(ExitStatus(removal), 0);
    EXPECT_EQ(SplitSummary(removal.m_strOutput).strLines, std::string(kTextTagsRemoved) + "\n");
    EXPECT_EQ(Sha256Tree(archive.Root()), strBefore);

    // Again: nothing of ours is left, the others keep their blocks.
    const SChildResult again = RunCli(".", {}, {"--remove-tags", "-n"});
    EXPECT_EQ(ExitStatus(again), 0);
    EXPECT_EQ(again.m_strStdout.find("would remove"), std::string::npos) << again.m_strStdout;
    EXPECT_EQ(Sha256Tree(archive.Root()), strBefore);
}

TEST(Cli, ArgumentsAreOptionsOrAMistakeThatRunsNothing) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    const SChildResult version = RunCli(".", {}, {"--version"});
    EXPECT_EQ(ExitStatus(version), 0);
    EXPECT_EQ(version.m_strStdout, std::string("zelivar-tagger-cli ") + kVersion + "\n");
    const SChildResult help = RunCli(".", {}, {"--help"});
    EXPECT_EQ(ExitStatus(help), 0);
    EXPECT_EQ(help.m_strStdout.rfind(
                  "Usage: zelivar-tagger-cli [-C DIR] [-n] [-q] [-L] [--remove-tags]\n", 0),
              0U);
    for (const char* pszOption :
         {"-C DIR", "--dry-run", "--quiet", "--follow-links", "--remove-tags", "Exit status"})
        EXPECT_NE(help.m_strStdout.find(pszOption), std::string::npos) << pszOption;
    for (const std::vector<std::string>& wrongArgs :
         std::vector<std::vector<std::string>>{{"--frobnicate"},
                                               {"some/folder"},
                                               {"--help", "--version"},
                                               {"-n", "--help"},
                                               {"-q", "-C"},
                                               {"-C", ".", "-C", "."}}) {
        const std::string strArgs = testing::PrintToString(wrongArgs);
        const SChildResult wrong = RunCli(".", {}, wrongArgs);
        EXPECT_EQ(ExitStatus(wrong), 64) << strArgs;
        EXPECT_EQ(wrong.m_strOutput.rfind("zelivar-tagger-cli: ", 0), 0U) << strArgs;
        EXPECT_NE(wrong.m_strOutput.find("\nUsage:"), std::string::npos) << strArgs;
        EXPECT_TRUE(wrong.m_strStdout.empty()) << strArgs;
    }
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), kTrack);  // none of them ran
}
