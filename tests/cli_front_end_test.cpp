// The front end in-process: its command line, how it shows names, and its status line on a
// terminal for a run slowed through the file layer.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../cli/front_end.h"
#include "../cli/options.h"
#include "../cli/show_name.h"
#include "support/archive.h"
#include "support/forwarding_file_system.h"

namespace {

struct SOptionsCase {
    std::vector<std::string> args;
    const char* pszError;  // a part of the error; null when the line is sound
    COptions::ECommand eCommand = COptions::ECommand::run;
    const char* pszDirectory = nullptr;
    bool bDryRun = false, bQuiet = false, bRemoveTags = false;
};

TEST(Options, ParseAsAUserExpects) {
    using E = COptions::ECommand;
    const SOptionsCase cases[] = {
        {{}, nullptr},
        {{"--help"}, nullptr, E::help},
        {{"-h"}, nullptr, E::help},
        {{"--version"}, nullptr, E::version},
        {{"-C", "dir"}, nullptr, E::run, "dir"},
        {{"-Cdir"}, nullptr, E::run, "dir"},
        {{"--directory", "-n"}, nullptr, E::run, "-n"},  // a value, whatever it looks like
        {{"--directory=a=b"}, nullptr, E::run, "a=b"},
        {{"-n", "-q"}, nullptr, E::run, nullptr, true, true},
        {{"-nq"}, nullptr, E::run, nullptr, true, true},
        {{"--dry-run", "--quiet", "--remove-tags"}, nullptr, E::run, nullptr, true, true, true},
        {{"--remove-tags", "-q", "-C", "x"}, nullptr, E::run, "x", false, true, true},
        {{"-qnC", "x", "--remove-tags"}, nullptr, E::run, "x", true, true, true},
        {{"-n", "-n"}, nullptr, E::run, nullptr, true},
        {{"--", "-n"}, "unexpected argument '-n' (to name the folder: -C DIR)"},
        {{"some/folder"}, "unexpected argument 'some/folder' (to name the folder: -C DIR)"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-nx"}, "unknown option '-x'"},
        {{"--dry"}, "unknown option '--dry'"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"-C"}, "-C needs a folder"},
        {{"--directory"}, "--directory needs a folder"},
        {{"-C", "a", "--directory", "b"}, "-C/--directory given twice"},
        {{"--help", "--version"}, "--help and --version go alone"},
        {{"--help", "-n"}, "--help goes alone"},
        {{"-nh"}, "--help goes alone"},
        {{"-C", "x", "--version"}, "--version goes alone"},
        {{"--bad\x1b[2J"}, "unknown option '--bad\\x1b[2J'"},
    };
    for (const SOptionsCase& c : cases) {
        std::string strArgs;
        for (const std::string& strArg : c.args) strArgs += " [" + strArg + "]";
        SCOPED_TRACE(strArgs);
        const CParsedOptions parsed = ParseOptions(c.args);
        if (c.pszError != nullptr) {
            EXPECT_EQ(parsed.strError, c.pszError);
            continue;
        }
        ASSERT_EQ(parsed.strError, "");
        const COptions& o = parsed.options;
        EXPECT_EQ(o.eCommand, c.eCommand);
        EXPECT_EQ(o.strDirectory.has_value(), c.pszDirectory != nullptr);
        if (o.strDirectory && c.pszDirectory) {
            EXPECT_EQ(*o.strDirectory, c.pszDirectory);
        }
        EXPECT_EQ(o.bDryRun, c.bDryRun);
        EXPECT_EQ(o.bQuiet, c.bQuiet);
        EXPECT_EQ(o.bRemoveTags, c.bRemoveTags);
    }
}

TEST(ShowName, EscapesWhatCouldDriveATerminalAndNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"01 - Ночь.mp3", "01 - Ночь.mp3"},  // valid UTF-8 stays
        {"a\x1b[31mb", "a\\x1b[31mb"},
        {"tab\there\nline\rcr", R"(tab\there\nline\rcr)"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},  // so that every backslash starts an escape
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},                          // a C1 control, valid UTF-8 as it is
        {"\xcd\xee\xf7\xfc", R"(\xcd\xee\xf7\xfc)"},  // Windows-1251, not UTF-8
        {"cut\xd0", "cut\\xd0"},                      // a sequence broken off
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},          // a lone surrogate
        {"emoji \xf0\x9f\x8e\xb5", "emoji \xf0\x9f\x8e\xb5"},
        // Valid UTF-8 that reorders or hides what a line shows: right-to-left override (a name
        // that reads as ending in ".exe"), isolates, the Arabic letter mark, marks, zero-width
        // characters, the line and paragraph separators, the byte order mark.
        {"01 - \xe2\x80\xae"
         "3pm.exe.mp3",
         R"(01 - \xe2\x80\xae3pm.exe.mp3)"},
        {"a\xe2\x80\xaa"
         "b\xe2\x80\xac"
         "c",
         R"(a\xe2\x80\xaab\xe2\x80\xacc)"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", R"(\xe2\x81\xa6x\xe2\x81\xa9)"},
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", R"(\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f)"},
        {"hid\xe2\x80\x8b"
         "den\xe2\x80\x8d",
         R"(hid\xe2\x80\x8bden\xe2\x80\x8d)"},
        {"\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf", R"(\xe2\x80\xa8\xe2\x80\xa9\xef\xbb\xbf)"},
        {"\xe2\x80\xaf\xe2\x80\x90", "\xe2\x80\xaf\xe2\x80\x90"},  // neighbours stay
    };
    for (const auto& [strIn, strShown] : cases) EXPECT_EQ(ShowName(strIn), strShown) << strShown;
}

// Every opening takes a while, as on a slow network share that serves one at a time.
class CSlowFileSystem final : public CForwardingFileSystem {
public:
    std::size_t Concurrency() const noexcept override { return 1; }
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
};

// A slow run of the front end in a child whose standard error (and output) is a pseudo-terminal,
// or a pipe; gives all it wrote. The signals, if any, go to it at once as its status line shows.
std::string SlowRun(bool bTerminal, int& nStatus,
                    const std::vector<std::string>& args = {"zelivar-tagger-cli"},
                    const std::vector<int>& signals = {}) {
    int fdMaster = -1;
    int fds[2] = {-1, -1};
    pid_t pid = -1;
    // What this process still holds unwritten must not come out of the child as well.
    std::fflush(stdout);
    std::fflush(stderr);
    if (bTerminal) {
        pid = ::forkpty(&fdMaster, nullptr, nullptr, nullptr);
    } else if (::pipe(fds) == 0) {
        pid = ::fork();
        fdMaster = fds[0];
    }
    if (pid == 0) {
        if (!bTerminal) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
        }
        const CSlowFileSystem slow;
        ::_exit(RunFrontEnd(args));
    }
    if (!bTerminal) ::close(fds[1]);
    std::string strOut;
    char buffer[4096];
    // A terminal's master reads EIO once the child has gone; a pipe reads 0.
    bool bSignalled = false;
    for (ssize_t n;
         (n = ::read(fdMaster, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);) {
        if (n > 0) strOut.append(buffer, static_cast<std::size_t>(n));
        if (!bSignalled && strOut.find(" done") != std::string::npos) {
            for (const int nSignal : signals) ::kill(pid, nSignal);
            bSignalled = true;
        }
    }
    ::close(fdMaster);
    ::waitpid(pid, &nStatus, 0);
    return strOut;
}

TEST(Progress, AStatusLineOnATerminalForASlowRunNeverInAPipe) {
    CTempArchive archive;
    const auto Track = [](int a, int t) {
        return "Album " + std::to_string(a) + "/" + std::to_string(10 + t) + " - Song.mp3";
    };
    for (int a = 0; a < 3; ++a) {
        archive.MakeDir("Album " + std::to_string(a));
        for (int t = 0; t < 12; ++t) archive.WriteFile(Track(a, t), TrackBytes(300));
    }
    // One slow opening per track: well over a second in all.
    int nStatus = -1;
    const std::string strTerminal = SlowRun(true, nStatus);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << strTerminal;
    // Rewritten in place with carriage returns, counting up, then blanked before the last lines.
    const std::size_t nFirst = strTerminal.find('\r');
    ASSERT_NE(nFirst, std::string::npos) << strTerminal;
    EXPECT_NE(strTerminal.find(" tracks, "), std::string::npos) << strTerminal;
    EXPECT_NE(strTerminal.find(" albums done"), std::string::npos) << strTerminal;
    const std::size_t nBlank = strTerminal.rfind('\r', strTerminal.find(kTextTagsWritten));
    ASSERT_NE(nBlank, std::string::npos);
    const std::size_t nStatusStart = strTerminal.rfind('\r', nBlank - 1);
    EXPECT_EQ(
        strTerminal.substr(nStatusStart + 1, nBlank - nStatusStart - 1).find_first_not_of(' '),
        std::string::npos)
        << "the status line is blanked before the completion text";
    // The terminal turns "\n" into "\r\n": what follows are the completion text and the summary.
    EXPECT_NE(strTerminal.find(std::string(kTextTagsWritten) + "\r\nSummary: 36 tagged now"),
              std::string::npos)
        << strTerminal;

    for (int a = 0; a < 3; ++a)
        for (int t = 0; t < 12; ++t) archive.WriteFile(Track(a, t), TrackBytes(300));
    // Quiet on a terminal: nothing at all for a run without trouble.
    const std::string strQuiet =
        SlowRun(true, nStatus, {"zelivar-tagger-cli", "-q", "--remove-tags"});
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << strQuiet;
    EXPECT_EQ(strQuiet, "");

    const std::string strPipe = SlowRun(false, nStatus);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << strPipe;
    EXPECT_EQ(strPipe.find('\r'), std::string::npos) << strPipe;
    EXPECT_EQ(strPipe.find("done"), std::string::npos) << strPipe;
    EXPECT_EQ(strPipe.rfind(std::string(kTextTagsWritten) + "\nSummary: 36 tagged now", 0), 0U)
        << strPipe;
}

// SIGINT, SIGTERM and SIGHUP stop a run, a dry run and a removal at a track: the status line is
// blanked, no completion text follows, the summary says how far it got, the exit status is 128
// plus the signal's number, and exactly the tracks told are changed. A second signal ends the
// program at once, every file whole.
TEST(Progress, ASignalStopsTheRunAtATrackAndSaysHowFarItGot) {
    const auto Track = [](int a, int t) {
        return "Album " + std::to_string(a) + "/" + std::to_string(10 + t) + " - Song.mp3";
    };
    const std::string strBare = TrackBytes(300), strTagged = Tagged(strBare, "Song");
    const struct {
        std::vector<int> signals;
        const char* pszOption;
        const char* pszName;
    } kCases[] = {
        {{SIGINT}, nullptr, "SIGINT"},
        {{SIGTERM}, "--dry-run", "SIGTERM"},
        {{SIGHUP}, "--remove-tags", "SIGHUP"},
        {{SIGINT, SIGINT}, nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pszOption ? c.pszOption : "run") + ", " +
                     std::to_string(c.signals.size()) + " signal(s)");
        CTempArchive archive;
        const bool bRemove = c.pszOption && std::string(c.pszOption) == "--remove-tags";
        for (int a = 0; a < 3; ++a) {
            archive.MakeDir("Album " + std::to_string(a));
            for (int t = 0; t < 12; ++t)
                archive.WriteFile(Track(a, t), bRemove ? strTagged : strBare);
        }
        std::vector<std::string> args = {"zelivar-tagger-cli"};
        if (c.pszOption) args.emplace_back(c.pszOption);
        int nStatus = -1;
        const std::string strOut = SlowRun(true, nStatus, args, c.signals);
        ASSERT_TRUE(WIFEXITED(nStatus)) << strOut;
        EXPECT_EQ(WEXITSTATUS(nStatus), 128 + c.signals.front()) << strOut;
        int nChanged = 0;
        for (int a = 0; a < 3; ++a)
            for (int t = 0; t < 12; ++t) {
                const std::string strNow = archive.ReadFile(Track(a, t));
                EXPECT_TRUE(strNow == strBare || strNow == strTagged) << Track(a, t);
                nChanged += strNow != (bRemove ? strTagged : strBare) ? 1 : 0;
            }
        if (!c.pszName) continue;  // ended at once: no more to say
        EXPECT_EQ(strOut.find(bRemove ? kTextTagsRemoved : kTextTagsWritten), std::string::npos)
            << strOut;
        std::smatch match;
        const std::regex kStopped(std::string(R"(\r\n?Summary[^\r]*stopped by )") + c.pszName +
                                  R"( after (\d+) tracks[^\r]*)");
        ASSERT_TRUE(std::regex_search(strOut, match, kStopped)) << strOut;
        const int nTold = std::stoi(match[1].str());
        EXPECT_GT(nTold, 0);
        EXPECT_LT(nTold, 36) << "the run was not stopped";
        EXPECT_EQ(nChanged, c.pszOption && std::string(c.pszOption) == "--dry-run" ? 0 : nTold);
        // Nothing of the status line is left on the screen's line where the summary begins.
        const std::size_t nSummary =
            strOut.find("Summary", static_cast<std::size_t>(match.position(0)));
        const std::size_t nLineStart = strOut.rfind('\n', nSummary);
        std::string strScreen;
        std::size_t nColumn = 0;
        for (std::size_t i = nLineStart == std::string::npos ? 0 : nLineStart + 1; i < nSummary;
             ++i) {
            if (strOut[i] == '\r') {
                nColumn = 0;
                continue;
            }
            if (nColumn == strScreen.size())
                strScreen.push_back(strOut[i]);
            else
                strScreen[nColumn] = strOut[i];
            ++nColumn;
        }
        EXPECT_EQ(strScreen.find_first_not_of(' '), std::string::npos) << strOut;
    }
}

// A folder the run may enter but not list (as an unprivileged user meets one with mode 0311).
class CUnlistableRoot final : public CForwardingFileSystem {
public:
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        if (strDir == ".") {
            *pError = EACCES;
            return nullptr;
        }
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
};

TEST(Directory, AFolderThatCannotBeListedFailsAsOneThatCannotBeEntered) {
    CTempArchive archive;
    archive.MakeDir("archive/A");
    archive.WriteFile("archive/A/01 - Song.mp3", TrackBytes(300));
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        const CUnlistableRoot unlistable;
        ::_exit(RunFrontEnd({"zelivar-tagger-cli", "-C", "archive"}));
    }
    ::close(fds[1]);
    std::string strErr;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        strErr.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int nStatus = -1;
    ::waitpid(pid, &nStatus, 0);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == kExitNoDirectory) << strErr;
    EXPECT_EQ(strErr, "zelivar-tagger-cli: cannot list the folder «archive»: Permission denied\n");
    EXPECT_EQ(archive.ReadFile("archive/A/01 - Song.mp3"), TrackBytes(300));
}

}  // namespace
