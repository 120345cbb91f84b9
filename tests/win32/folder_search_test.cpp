// The Windows directory search under Wine: the folder listed through its own handle, each entry
// with its file's identity, tracks opened through that handle, and album folders that must lie
// inside the archive.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "../../platform/win32/wide.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/forwarding_file_system.h"

namespace {

const std::string kTrack = TrackBytes(1000);

// Every entry a search of strDir for strPattern delivers, by name, with its identity.
struct SListing {
    SysError nStartError = 0;
    SysError nEndError = 0;
    bool bFolderHandle = false;
    std::map<std::string, SFileKey> keys;
    std::set<std::string> folders;
};

SListing List(const std::string& strDir, const std::string& strPattern,
              EReach eReach = EReach::anywhere) {
    SListing listing;
    const auto pSearch =
        NativeFileSystem().FindFiles(strDir, strPattern, eReach, &listing.nStartError);
    if (pSearch == nullptr) return listing;
    listing.bFolderHandle = pSearch->FolderHandle() != kNoHandle;
    while (pSearch->FindNextFile()) {
        EXPECT_TRUE(listing.keys.emplace(pSearch->GetFileName(), pSearch->GetFileKey()).second)
            << "listed twice: " << pSearch->GetFileName();
        if (pSearch->IsDirectory()) listing.folders.insert(pSearch->GetFileName());
    }
    listing.nEndError = pSearch->GetError();
    return listing;
}

void HardLink(const std::string& strNew, const std::string& strExisting) {
    ASSERT_TRUE(
        ::CreateHardLinkW(Utf8ToWide(strNew).c_str(), Utf8ToWide(strExisting).c_str(), nullptr))
        << strNew << ": " << ::GetLastError();
}

std::set<std::string> Names(const SListing& listing) {
    std::set<std::string> names;
    for (const auto& [strName, key] : listing.keys) names.insert(strName);
    return names;
}

}  // namespace

TEST(Win32FolderSearch, ListsRealNamesEachWithItsFilesIdentity) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - One.mp3", kTrack);
    archive.WriteFile("A/02 - Two.MP3", kTrack);
    archive.WriteFile("A/x.mp3x", kTrack);  // its short name, X~1.MP3 or so, is no match
    archive.MakeDir("A/Folder.mp3");
    archive.MakeDir("B");
    HardLink("B/01 - Same.mp3", "A/01 - One.mp3");

    const SListing a = List("A", "*.mp3");
    ASSERT_EQ(a.nStartError, 0);
    EXPECT_EQ(a.nEndError, 0);
    EXPECT_TRUE(a.bFolderHandle);
    EXPECT_EQ(Names(a), (std::set<std::string>{"01 - One.mp3", "02 - Two.MP3", "Folder.mp3"}));
    EXPECT_EQ(a.folders, std::set<std::string>{"Folder.mp3"});
    std::set<SFileKey> distinct;
    for (const auto& [strName, key] : a.keys) {
        EXPECT_TRUE(key.Known()) << strName;
        distinct.insert(key);
    }
    EXPECT_EQ(distinct.size(), a.keys.size());

    // One file under two names in two folders: one identity.
    const SListing b = List("B", "*.mp3");
    ASSERT_EQ(b.keys.size(), 1u);
    const SFileKey same = b.keys.at("01 - Same.mp3");
    EXPECT_TRUE(same.Known());
    EXPECT_FALSE(same < a.keys.at("01 - One.mp3") || a.keys.at("01 - One.mp3") < same);
}

TEST(Win32FolderSearch, AListingOfManyBatchesDeliversEveryEntryOnce) {
    CTempArchive archive;
    archive.MakeDir("A");
    // Some 600 entries of 100-character names: several batches of the listing.
    std::set<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        std::string strName = std::to_string(i) + " - " + std::string(90, 'a' + i % 26) + ".mp3";
        archive.WriteFile("A/" + strName, "x");
        expected.insert(std::move(strName));
    }
    archive.WriteFile("A/cover.jpg", "jpg");
    const SListing a = List("A", "*.mp3");
    EXPECT_EQ(a.nStartError, 0);
    EXPECT_EQ(a.nEndError, 0);
    EXPECT_EQ(Names(a), expected);
    // And the root's listing holds what the walk passes over by name.
    const SListing root = List(".", "*");
    EXPECT_EQ(root.nEndError, 0);
    EXPECT_EQ(root.folders.count("A"), 1u);
}

// Each file the run opens is held a while after it is opened, and every opening that meets a file
// already held is counted.
class CHeldOpenings final : public CForwardingFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        const SysError nError =
            CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
        if (nError == ERROR_SHARING_VIOLATION) ++m_nMetHeld;
        if (nError == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return nError;
    }
    std::atomic<int> m_nMetHeld{0};
};

// Four album folders hold one file under one name, by hard links: each reach waits until the one
// before is done, never meets the file held, and finds it tagged.
TEST(Win32FolderSearch, AFileReachedThroughSeveralAlbumsIsNeverWorkedOnTwiceAtOnce) {
    CTempArchive archive;
    CMessageLog log;
    for (const char* pszAlbum : {"A", "B", "C", "D"}) archive.MakeDir(pszAlbum);
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    for (const char* pszAlbum : {"B", "C", "D"})
        HardLink(std::string(pszAlbum) + "/01 - Song.mp3", "A/01 - Song.mp3");
    CHeldOpenings held;
    TagArchive();
    EXPECT_EQ(held.m_nMetHeld, 0);
    EXPECT_EQ(archive.ReadFile("D/01 - Song.mp3"), Tagged(kTrack, "Song"));
    EXPECT_EQ(log.m_messages, Messages{kWritten});
}

// Just before its first track is opened, the album folder listed is renamed and another folder of
// its name put in its place, with a track of the same name.
class CSwappedBeforeItsTracks final : public CForwardingFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        if (!m_bSwapped.exchange(true)) {
            m_bRenamed = ::MoveFileExW(L"A", L"A listed", 0) != 0;
            ::CreateDirectoryW(L"A", nullptr);
            const HANDLE hDecoy = ::CreateFileW(L"A\\01 - Song.mp3", GENERIC_WRITE, 0, nullptr,
                                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hDecoy != INVALID_HANDLE_VALUE) {
                DWORD nWritten = 0;
                ::WriteFile(hDecoy, "decoy", 5, &nWritten, nullptr);
                ::CloseHandle(hDecoy);
            }
        }
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    std::atomic<bool> m_bSwapped{false};
    bool m_bRenamed = false;
};

TEST(Win32FolderSearch, ATrackIsOpenedThroughTheFolderThatWasListed) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    {
        CSwappedBeforeItsTracks swapped;
        TagArchive();
        ASSERT_TRUE(swapped.m_bRenamed);
    }
    EXPECT_EQ(archive.ReadFile("A listed/01 - Song.mp3"), Tagged(kTrack, "Song"));
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), "decoy");
    EXPECT_EQ(log.m_messages, Messages{kWritten});
}

// Decided on the folder opened: below the archive it is inside; the archive itself, its parent
// and a folder beside it are not, whatever path names them. Where links may lead anywhere, all
// of them are listed.
TEST(Win32FolderSearch, WhereAFolderMustLieInsideTheArchiveItIsFoundByTheFolderOpened) {
    CTempArchive archive;
    archive.MakeDir("Real/Deeper");
    archive.WriteFile("Real/01 - Song.mp3", kTrack);
    archive.WriteFile("Real/Deeper/01 - Song.mp3", kTrack);
    const struct {
        const char* pszDir;
        SysError nInside;
    } kCases[] = {
        {"Real", 0},      {"Real/Deeper", 0}, {"Real/..", kLeadsOut},  // the archive itself
        {".", kLeadsOut}, {"..", kLeadsOut},  {"Missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(List(c.pszDir, "*.mp3", EReach::inside).nStartError, c.nInside) << c.pszDir;
        EXPECT_EQ(List(c.pszDir, "*.mp3", EReach::anywhere).nStartError,
                  c.nInside == kLeadsOut ? 0 : c.nInside)
            << c.pszDir;
    }
    // The user reads where a link leads; a plain folder or nothing at all leads nowhere.
    EXPECT_EQ(NativeFileSystem().LinkTarget("Real"), "");
    EXPECT_EQ(NativeFileSystem().LinkTarget("Missing"), "");
}
