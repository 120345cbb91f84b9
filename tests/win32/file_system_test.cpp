// What only Windows can show: sharing denied for real, attributes, device names, wide names.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "../../platform/file.h"
#include "../../platform/win32/wide.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/forwarding_file_system.h"

namespace {

const std::string kTrack = TrackBytes(1000);

// Another program's handle on a file, opened with the sharing it allows others.
class CForeignHandle {
public:
    // m_nError is read right after CreateFileW, before any other call can change it, since members
    // initialise in declaration order (m_hFile first). It tells the cause only when IsOpen is
    // false, which is the only case where the tests look at it.
    CForeignHandle(const std::string& strPath, DWORD nShare)
        : m_hFile(::CreateFileW(Utf8ToWide(strPath).c_str(), GENERIC_READ, nShare, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          m_nError(::GetLastError()) {}
    // The destructor closes the handle, so a copy would close it a second time; copying and
    // assignment are deleted for that reason.
    CForeignHandle(const CForeignHandle&) = delete;
    CForeignHandle& operator=(const CForeignHandle&) = delete;
    ~CForeignHandle() {
        // A failed CreateFileW leaves INVALID_HANDLE_VALUE, which must not be passed to
        // CloseHandle.
        if (IsOpen()) ::CloseHandle(m_hFile);
    }
    bool IsOpen() const noexcept { return m_hFile != INVALID_HANDLE_VALUE; }
    DWORD Error() const noexcept { return m_nError; }

private:
    HANDLE m_hFile;
    DWORD m_nError;
};

void SetAttributes(const std::string& strPath, DWORD nAttributes) {
    // A fatal assertion in a void helper returns only from the helper, so the calling test goes
    // on, but the failure is still recorded.
    ASSERT_TRUE(::SetFileAttributesW(Utf8ToWide(strPath).c_str(), nAttributes));
}

// The write opening meets a file held by someone else for its first nTimes tries.
class CHeldForAWhile final : public CForwardingFileSystem {
public:
    // nTimes is how many write openings get refused. nError is the system error each refused
    // opening returns.
    CHeldForAWhile(int nTimes, SysError nError) : m_nLeft(nTimes), m_nError(nError) {}
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        // Read openings pass straight through uncounted. Every write opening is counted, refused
        // or not, so nTimes 1 gives two tries: the refused one and the one that succeeds.
        if (eAccess != EAccess::read) {
            ++m_nTries;
            if (m_nLeft > 0) {
                --m_nLeft;
                return m_nError;
            }
        }
        return CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
    }
    int m_nTries = 0;

private:
    int m_nLeft;
    SysError m_nError;
};

// Album folders that are there when the archive is listed and cannot be listed themselves:
// one removed, one replaced by a file, just before their own search.
class CGoneBeforeItsSearch final : public CForwardingFileSystem {
public:
    // The folder goes away inside this call, after the archive listing has seen it and before its
    // own search. The names are relative, so they reach the album folders only when the current
    // folder is the archive root.
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          EReach eReach, SysError* pError) override {
        if (strDir == "Removed") ::RemoveDirectoryW(L"Removed");
        // The file is created only where the folder was removed. CREATE_NEW fails if the name is
        // taken, and a failed create is simply left alone.
        if (strDir == "Replaced" && ::RemoveDirectoryW(L"Replaced")) {
            const HANDLE hFile = ::CreateFileW(L"Replaced", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile != INVALID_HANDLE_VALUE) ::CloseHandle(hFile);
        }
        // Forwarded in every case, so the real search meets the missing folder or the file that
        // took its place.
        return CForwardingFileSystem::FindFiles(strDir, strPattern, eReach, pError);
    }
};

}  // namespace

TEST(Win32FileSystem, AnAlbumThatCannotBeListedGetsItsOneMessage) {
    CTempArchive archive;
    CMessageLog log;
    for (const char* pszAlbum : {"A", "Removed", "Replaced", "Scans", "Z"})
        archive.MakeDir(pszAlbum);
    archive.WriteFile("A/01 - First.mp3", kTrack);
    archive.WriteFile("Scans/cover.jpg", "jpg");  // lists fine, holds no track: no message
    archive.WriteFile("Z/01 - Last.mp3", kTrack);
    {
        CGoneBeforeItsSearch gone;
        TagArchive();
    }
    EXPECT_EQ(archive.ReadFile("A/01 - First.mp3"), Tagged(kTrack, "First"));
    EXPECT_EQ(archive.ReadFile("Z/01 - Last.mp3"), Tagged(kTrack, "Last"));
    // There is one kNotFound for each album whose search fails, Removed and Replaced. A and Z are
    // tagged, so the run ends with a single kWritten; Scans adds nothing.
    EXPECT_EQ(log.m_messages, (Messages{kNotFound, kNotFound, kWritten}));
}

TEST(Win32FileSystem, AFileHeldForAMomentIsTriedAgainBriefly) {
    using std::chrono::milliseconds;
    const struct {
        int nHeld;  // failed tries before the file is free
        SysError nError;
        bool bTagged;
        int nTries;
    } kCases[] = {
        {1, ERROR_SHARING_VIOLATION, true, 2},
        {5, ERROR_SHARING_VIOLATION, true, 6},  // the last retry finds it free
        {5, ERROR_LOCK_VIOLATION, true, 6},
        {6, ERROR_SHARING_VIOLATION, false, 6},
        {1000, ERROR_SHARING_VIOLATION, false, 6},
        {1, ERROR_ACCESS_DENIED, false, 1},  // not a passing state: no second try
    };
    // Each case builds its own archive and log, so no message or try count carries over from the
    // case before.
    for (const auto& c : kCases) {
        CTempArchive archive;
        CMessageLog log;
        archive.MakeDir("A");
        archive.WriteFile("A/01 - Song.mp3", kTrack);
        CHeldForAWhile held(c.nHeld, c.nError);
        const auto start = std::chrono::steady_clock::now();
        TagArchive();
        // Six tries mean five waits between them. That holds both when the sixth try succeeds
        // (nHeld 5) and when it is refused too (nHeld 6 or more), so both get the same time
        // bounds.
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(held.m_nTries, c.nTries) << c.nHeld << " " << c.nError;
        EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), c.bTagged ? Tagged(kTrack, "Song") : kTrack);
        EXPECT_EQ(log.m_messages, (c.bTagged ? Messages{kWritten} : Messages{kNotFound, kFailed}));
        // Given up within a bound well under a second: 10 + 20 + 40 + 80 + 160 ms of waiting.
        if (c.nTries == 6) {
            // The lower bound sits just under the 310 ms the five waits add up to.
            EXPECT_GE(elapsed, milliseconds(300)) << c.nHeld;
            EXPECT_LT(elapsed, milliseconds(1000)) << c.nHeld;
        }
    }
}

TEST(Win32FileSystem, AFolderThatCannotBeListedIsAFailedSearch) {
    CTempArchive archive;
    archive.MakeDir("Empty");
    archive.MakeDir("Covers");
    archive.WriteFile("Covers/front.jpg", "jpg");
    archive.WriteFile("NotAFolder", "x");
    // The root "." holds only folders and a non-track file. A search with no match still succeeds:
    // it returns a search object, sets the error to 0, and finds nothing.
    for (const char* pszFolder : {"Empty", "Covers", "."}) {
        // The error starts nonzero so the test sees that FindFiles writes 0 into it. The loop
        // below starts it at 0 to see a nonzero error written.
        SysError nError = -1;
        const auto pSearch = NativeFileSystem().FindFiles(pszFolder, "*.mp3", EReach::anywhere, &nError);
        ASSERT_NE(pSearch, nullptr) << pszFolder;
        EXPECT_EQ(nError, 0) << pszFolder;
        EXPECT_FALSE(pSearch->FindNextFile()) << pszFolder;
    }
    // A missing folder, a plain file, and a path under a missing folder all yield null plus an
    // error.
    for (const char* pszFolder : {"Missing", "NotAFolder", "Missing/Deeper"}) {
        SysError nError = 0;
        EXPECT_EQ(NativeFileSystem().FindFiles(pszFolder, "*.mp3", EReach::anywhere, &nError), nullptr) << pszFolder;
        EXPECT_NE(nError, 0) << pszFolder;
    }
}

TEST(Win32FileSystem, OpeningsDenySharingBothWays) {
    CTempArchive archive;
    archive.WriteFile("01 - Song.mp3", kTrack);
    for (const CFile::EMode eMode : {CFile::EMode::read, CFile::EMode::write}) {
        CFile file;
        ASSERT_TRUE(file.Open("01 - Song.mp3", eMode));
        // Even a program that shares everything is turned away while we hold the file.
        const CForeignHandle other("01 - Song.mp3",
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(other.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    // And while another program holds it, even one that shares it, we cannot have it.
    const CForeignHandle other("01 - Song.mp3", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(other.IsOpen());
    CFile file;
    // Our opening asks for no sharing, and Windows refuses a new opening whose sharing excludes an
    // access already held by another handle, here the other's read.
    EXPECT_FALSE(file.Open("01 - Song.mp3", CFile::EMode::read));
}

TEST(Win32FileSystem, ATrackHeldByAnotherProgramIsReportedAndLeftAlone) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    archive.WriteFile("A/02 - Free.mp3", kTrack);
    {
        // The handle reads and shares only reading, so the run cannot have this track. The track
        // beside it is unaffected and still gets tagged.
        const CForeignHandle other("A/01 - Song.mp3", FILE_SHARE_READ);
        ASSERT_TRUE(other.IsOpen());
        TagArchive();
    }
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), kTrack);
    EXPECT_EQ(archive.ReadFile("A/02 - Free.mp3"), Tagged(kTrack, "Free"));
    EXPECT_EQ(log.m_messages, (Messages{kNotFound, kWritten}));
}

// Case one: read-only and untagged cannot be written, so it gives a message and kFailed. Case two:
// read-only but already tagged counts as done. Case three: hidden plus system does not stop the
// write.
TEST(Win32FileSystem, AttributesDecideOnlyWhetherATrackCanBeWritten) {
    const struct {
        DWORD nAttributes;
        bool bTaggedBefore;
        bool bTaggedAfter;
        bool bMessage;  // "File not found :("
    } kCases[] = {
        {FILE_ATTRIBUTE_READONLY, false, false, true},
        {FILE_ATTRIBUTE_READONLY, true, true, false},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false, true, false},
    };
    for (const auto& c : kCases) {
        CTempArchive archive;
        CMessageLog log;
        archive.MakeDir("A");
        const std::string strBefore = c.bTaggedBefore ? Tagged(kTrack, "Song") : kTrack;
        archive.WriteFile("A/01 - Song.mp3", strBefore);
        SetAttributes("A/01 - Song.mp3", c.nAttributes);
        TagArchive();
        // The attributes are reset before the checks, so no read-only flag outlives the case.
        SetAttributes("A/01 - Song.mp3", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"),
                  c.bTaggedAfter ? Tagged(kTrack, "Song") : kTrack)
            << c.nAttributes;
        Messages expected;
        if (c.bMessage) expected.push_back(kNotFound);
        expected.push_back(c.bTaggedAfter ? kWritten : kFailed);
        EXPECT_EQ(log.m_messages, expected) << c.nAttributes;
    }
}

TEST(Win32FileSystem, DeviceNamesAreNoTracks) {
    CTempArchive archive;
    // These are a bare device name, names with a track extension, and one under a folder this test
    // never creates. An opening for writing must fail for each and leave hFile at kNoHandle.
    for (const char* pszName : {"NUL", "nul.mp3", "CON.mp3", "A/COM1.mp3"}) {
        SOpenedFile opened;
        EXPECT_NE(NativeFileSystem().OpenExisting(kNoHandle, pszName, EAccess::write, &opened), 0)
            << pszName;
        EXPECT_EQ(opened.hFile, kNoHandle) << pszName;
    }
}

TEST(Win32FileSystem, NamesOutsideWindows1251AreOpenedByTheirRealName) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("Альбом ☃");
    // The snowman and the Czech letters have no Windows-1251 byte: "?" in the tag, and only there.
    archive.WriteFile("Альбом ☃/01 - Šárka ☃ Ночь.mp3", kTrack);
    TagArchive();
    // Reading the file back by its full UTF-8 name shows the file kept its real name, whatever the
    // tag holds.
    EXPECT_EQ(archive.ReadFile("Альбом ☃/01 - Šárka ☃ Ночь.mp3"),
              Tagged(kTrack, "??rka ? \xCD\xEE\xF7\xFC"));
    EXPECT_EQ(log.m_messages, Messages{kWritten});
}

TEST(Win32FileSystem, ErrorTextIsTheSystemsOwnSentence) {
    // The checks demand the system's text end with neither a line break nor a full stop.
    const std::string strText = NativeFileSystem().ErrorText(ERROR_SHARING_VIOLATION);
    ASSERT_FALSE(strText.empty());
    EXPECT_NE(strText.back(), '\n');
    EXPECT_NE(strText.back(), '.');
    // CauseOf sorts system error codes into the causes CFileException carries; each of these three
    // codes has its own cause.
    EXPECT_EQ(NativeFileSystem().CauseOf(ERROR_DISK_FULL), CFileException::ECause::diskFull);
    EXPECT_EQ(NativeFileSystem().CauseOf(ERROR_NEGATIVE_SEEK), CFileException::ECause::badSeek);
    EXPECT_EQ(NativeFileSystem().CauseOf(ERROR_ACCESS_DENIED),
              CFileException::ECause::accessDenied);
}

TEST(WideNames, EveryUtf16NameComesBackTheSame) {
    const std::wstring kNames[] = {
        L"01 - Song.mp3",
        L"\x0410\x043B\x044C\x0431\x043E\x043C",  // Альбом
        L"\xD83C\xDFB5 note",                     // a pair: one character outside the BMP
        L"lone \xD800 high",                      // lone surrogates, which Windows allows
        L"lone \xDC00 low",
        L"\xDBFF",
    };
    // The round trip must hold even for lone surrogates, which standard UTF-8 cannot encode.
    // WideToUtf8 therefore has to carry them in a form Utf8ToWide turns back into the same unit.
    for (const std::wstring& strName : kNames) EXPECT_EQ(Utf8ToWide(WideToUtf8(strName)), strName);
    // A surrogate pair becomes one four-byte sequence, not two three-byte ones. U+0416 takes two
    // bytes.
    EXPECT_EQ(WideToUtf8(L"\xD83C\xDFB5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(WideToUtf8(L"\x0416"), "\xD0\x96");
    // Bytes of no UTF-8 sequence each become one replacement character.
    EXPECT_EQ(Utf8ToWide("a\xFF\xC0\x80z"), L"a\xFFFD\xFFFD\xFFFDz");
    // A sequence cut short after two of its three bytes gives two replacements, one per byte, not
    // one for the whole fragment.
    EXPECT_EQ(Utf8ToWide("\xE2\x98"), L"\xFFFD\xFFFD");
}
