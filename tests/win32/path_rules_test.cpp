// The Win32 layer's pure rules, as tables: how a path is formed for the system's calls, which
// reparse points a track may be, what a link names, and which folders lie inside the archive.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../platform/win32/final_path.h"
#include "../../platform/win32/long_path.h"
#include "../../platform/win32/reparse_point.h"

TEST(ExtendedPath, IsFormedFromTheCurrentDirectoryAndTheEnginesPath) {
    const std::wstring strLongName(150, L'Ж');
    const struct {
        const wchar_t* pszCurrent;
        std::wstring strPath;
        std::wstring strExpected;
    } kCases[] = {
        // Relative to a drive folder, with the engine's own separator.
        {L"C:\\Music\\Band", L"Album/01 - Song.mp3",
         L"\\\\?\\C:\\Music\\Band\\Album\\01 - Song.mp3"},
        {L"C:\\", L"Album\\*.mp3", L"\\\\?\\C:\\Album\\*.mp3"},
        {L"C:\\Music\\Band", L".", L"\\\\?\\C:\\Music\\Band"},
        {L"C:\\Music\\Band", L".\\*", L"\\\\?\\C:\\Music\\Band\\*"},
        {L"C:\\", L".", L"\\\\?\\C:\\"},
        // Relative to a network share.
        {L"\\\\nas\\music\\Band", L"Album/x.mp3", L"\\\\?\\UNC\\nas\\music\\Band\\Album\\x.mp3"},
        {L"\\\\nas\\music", L"Album", L"\\\\?\\UNC\\nas\\music\\Album"},
        {L"\\\\nas\\music", L"..\\..\\x", L"\\\\?\\UNC\\nas\\music\\x"},
        // A current directory already in the extended form.
        {L"\\\\?\\C:\\Music", L"A\\x.mp3", L"\\\\?\\C:\\Music\\A\\x.mp3"},
        {L"\\\\?\\UNC\\nas\\music\\Band", L"A", L"\\\\?\\UNC\\nas\\music\\Band\\A"},
        // Already absolute.
        {L"C:\\Music", L"D:\\Other\\x.mp3", L"\\\\?\\D:\\Other\\x.mp3"},
        {L"C:\\Music", L"\\\\srv\\share\\A\\x.mp3", L"\\\\?\\UNC\\srv\\share\\A\\x.mp3"},
        {L"C:\\Music", L"\\Top\\x.mp3", L"\\\\?\\C:\\Top\\x.mp3"},
        {L"C:\\Music", L"c:x.mp3", L"\\\\?\\c:\\Music\\x.mp3"},
        {L"C:\\Music", L"D:x.mp3", L"\\\\?\\D:\\x.mp3"},
        // Already extended, or a device: as they stand.
        {L"C:\\Music", L"\\\\?\\C:\\a.\\b ", L"\\\\?\\C:\\a.\\b "},
        {L"C:\\Music", L"\\\\?\\UNC\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x"},
        {L"C:\\Music", L"\\\\.\\COM1", L"\\\\.\\COM1"},
        // Names ending in a dot or a space keep it; "..." is a name too.
        {L"C:\\Music", L"Live./01 - Song.mp3", L"\\\\?\\C:\\Music\\Live.\\01 - Song.mp3"},
        {L"C:\\Music", L"Demo /01 - Song .mp3 ", L"\\\\?\\C:\\Music\\Demo \\01 - Song .mp3 "},
        {L"C:\\Music", L"...\\x", L"\\\\?\\C:\\Music\\...\\x"},
        // Doubled separators and a step up.
        {L"C:\\Music\\Band", L"A//..\\B\\\\x.mp3", L"\\\\?\\C:\\Music\\Band\\B\\x.mp3"},
        // More than MAX_PATH in all.
        {L"C:\\Music", strLongName + L"\\" + strLongName + L".mp3",
         L"\\\\?\\C:\\Music\\" + strLongName + L"\\" + strLongName + L".mp3"},
        // No absolute current directory: the path is left to the system.
        {L"", L"A\\x.mp3", L"A\\x.mp3"},
        {L"Music", L"A\\x.mp3", L"A\\x.mp3"},
        {L"C:\\Music", L"\\\\srv", L"\\\\srv"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ExtendedPath(c.pszCurrent, c.strPath), c.strExpected)
            << "in " << testing::PrintToString(std::wstring(c.pszCurrent)) << ": "
            << testing::PrintToString(c.strPath);
    }
    EXPECT_GT(ExtendedPath(L"C:\\Music", strLongName + L"\\" + strLongName).size(), 300u);
}

TEST(ExtendedPath, ReadsBackAsTheUserKnowsIt) {
    EXPECT_EQ(DisplayPath(L"\\\\?\\C:\\Music\\Live.\\x.mp3"), L"C:\\Music\\Live.\\x.mp3");
    EXPECT_EQ(DisplayPath(L"\\\\?\\UNC\\nas\\music\\x.mp3"), L"\\\\nas\\music\\x.mp3");
    EXPECT_EQ(DisplayPath(L"C:\\x.mp3"), L"C:\\x.mp3");
    const std::wstring strHere = CurrentDirectory();
    ASSERT_FALSE(strHere.empty());
    EXPECT_EQ(DisplayPath(ExtendedPath(strHere, L".")), strHere);
}

TEST(ReparsePoints, OnlyNameSurrogatesAreRefusedAsTracks) {
    const struct {
        const char* pszWhat;
        DWORD nAttributes;
        DWORD nTag;
        bool bRefused;
    } kCases[] = {
        {"symbolic link", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE,
         static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK), true},
        {"junction", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY,
         static_cast<DWORD>(IO_REPARSE_TAG_MOUNT_POINT), true},
        {"link made by WSL", FILE_ATTRIBUTE_REPARSE_POINT, 0xA000001D, true},
        {"cloud placeholder", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE,
         static_cast<DWORD>(IO_REPARSE_TAG_CLOUD), false},
        {"cloud placeholder, not on disk",
         FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE | 0x00400000 /* recall on open */,
         static_cast<DWORD>(IO_REPARSE_TAG_CLOUD_6), false},
        {"deduplicated file", FILE_ATTRIBUTE_REPARSE_POINT,
         static_cast<DWORD>(IO_REPARSE_TAG_DEDUP), false},
        {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"no reparse point, stale tag", FILE_ATTRIBUTE_NORMAL,
         static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK), false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsLinkEntry(c.nAttributes, c.nTag), c.bRefused) << c.pszWhat;
}

namespace {

// Reparse data as FSCTL_GET_REPARSE_POINT gives it: the header, the two names' offsets and
// lengths (a symbolic link's flags after them), then the names.
std::vector<std::byte> ReparseData(DWORD nTag, const std::wstring& strSubstitute,
                                   const std::wstring& strPrint, DWORD nLinkFlags = 0) {
    const bool bLink = nTag == IO_REPARSE_TAG_SYMLINK;
    const auto nSubstitute = static_cast<WORD>(strSubstitute.size() * sizeof(wchar_t));
    const auto nPrint = static_cast<WORD>(strPrint.size() * sizeof(wchar_t));
    const WORD fields[] = {0, nSubstitute, nSubstitute, nPrint};
    std::vector<std::byte> data(8 + sizeof fields + (bLink ? 4 : 0));
    const auto nDataLength = static_cast<WORD>(data.size() - 8 + nSubstitute + nPrint);
    std::memcpy(data.data(), &nTag, 4);
    std::memcpy(data.data() + 4, &nDataLength, 2);
    std::memcpy(data.data() + 8, fields, sizeof fields);
    if (bLink) std::memcpy(data.data() + 16, &nLinkFlags, 4);
    for (const std::wstring* pName : {&strSubstitute, &strPrint}) {
        const auto* pBytes = reinterpret_cast<const std::byte*>(pName->data());
        data.insert(data.end(), pBytes, pBytes + pName->size() * sizeof(wchar_t));
    }
    return data;
}

}  // namespace

TEST(ReparsePoints, ALinksTargetIsWhatItsDataNames) {
    const DWORD kLink = IO_REPARSE_TAG_SYMLINK, kJunction = IO_REPARSE_TAG_MOUNT_POINT;
    const struct {
        const char* pszWhat;
        std::vector<std::byte> data;
        std::wstring strExpected;
    } kCases[] = {
        {"junction, as mklink /J makes it",
         ReparseData(kJunction, L"\\??\\D:\\Music\\Other", L"D:\\Music\\Other"),
         L"D:\\Music\\Other"},
        {"junction without a print name", ReparseData(kJunction, L"\\??\\D:\\Music", L""),
         L"D:\\Music"},
        {"mount point of a volume without a letter",
         ReparseData(kJunction, L"\\??\\Volume{1b3c}\\", L""), L"\\\\?\\Volume{1b3c}\\"},
        {"relative symbolic link", ReparseData(kLink, L"..\\Other", L"..\\Other", 1), L"..\\Other"},
        {"symbolic link to a share, no print name",
         ReparseData(kLink, L"\\??\\UNC\\nas\\music", L""), L"\\\\nas\\music"},
        {"cloud placeholder", ReparseData(IO_REPARSE_TAG_CLOUD, L"\\??\\C:\\x", L"C:\\x"), L""},
        {"no data", {}, L""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ReparseTargetName(c.data.data(), c.data.size()), c.strExpected) << c.pszWhat;

    // Data that does not hold together names nothing, and is never read beyond its end.
    const std::vector<std::byte> whole = ReparseData(kJunction, L"\\??\\D:\\Music", L"D:\\Music");
    for (std::size_t nSize = 0; nSize < whole.size(); ++nSize) {
        const std::vector<std::byte> cut(whole.begin(), whole.begin() + nSize);
        const std::wstring strName = ReparseTargetName(cut.data(), cut.size());
        EXPECT_TRUE(strName.empty() || strName == L"D:\\Music") << nSize;
    }
    std::vector<std::byte> odd = whole;
    odd[14] = std::byte{7};     // a print name of an odd number of bytes
    odd[10] = std::byte{0xFF};  // a substitute name past the end
    EXPECT_EQ(ReparseTargetName(odd.data(), odd.size()), L"");
}

TEST(FinalPaths, AFolderLiesInsideTheArchiveOnlyBelowIt) {
    const struct {
        const wchar_t* pszArchive;
        const wchar_t* pszFolder;
        bool bInside;
    } kCases[] = {
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\B", true},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\B\\C", true},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\AB", false},  // a name that begins alike
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A.\\B", false},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A", false},  // the archive itself
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\", false},
        {L"\\\\?\\C:\\A\\", L"\\\\?\\C:\\A", false},
        {L"\\\\?\\C:\\A\\", L"\\\\?\\C:\\A\\B", true},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\B\\", true},
        {L"\\\\?\\C:\\A\\B", L"\\\\?\\C:\\A", false},  // its parent
        {L"\\\\?\\C:\\", L"\\\\?\\C:\\A", true},       // an archive at a drive's root
        {L"\\\\?\\C:\\", L"\\\\?\\C:\\", false},
        {L"\\\\?\\C:\\A", L"\\\\?\\D:\\A\\B", false},
        // Letter case, as NTFS compares names.
        {L"\\\\?\\C:\\Music\\Band", L"\\\\?\\c:\\MUSIC\\band\\Live", true},
        {L"\\\\?\\C:\\Музыка", L"\\\\?\\C:\\МУЗЫКА\\Альбом", true},
        // Shares.
        {L"\\\\?\\UNC\\nas\\music", L"\\\\?\\UNC\\nas\\music\\Band", true},
        {L"\\\\?\\UNC\\nas\\music", L"\\\\?\\UNC\\NAS\\Music\\Band", true},
        {L"\\\\?\\UNC\\nas\\music", L"\\\\?\\UNC\\nas\\music2\\Band", false},
        {L"\\\\?\\UNC\\nas\\music\\Band", L"\\\\?\\UNC\\nas\\music", false},
        {L"\\\\?\\C:\\music", L"\\\\?\\UNC\\nas\\music\\Band", false},
        // A volume's GUID path, a device path.
        {L"\\\\?\\Volume{1b3c}\\Band", L"\\\\?\\Volume{1b3c}\\Band\\A", true},
        {L"\\\\?\\Volume{1b3c}\\Band", L"\\\\?\\Volume{9f00}\\Band\\A", false},
        {L"\\Device\\HarddiskVolume2\\Band", L"\\Device\\HarddiskVolume2\\Band\\A", true},
        {L"\\Device\\HarddiskVolume2\\Band", L"\\Device\\HarddiskVolume12\\Band\\A", false},
        // No archive path at all: nothing is inside it.
        {L"", L"\\\\?\\C:\\A", false},
        {L"\\", L"\\A", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PathLiesInside(c.pszArchive, c.pszFolder), c.bInside)
            << testing::PrintToString(std::wstring(c.pszArchive)) << " / "
            << testing::PrintToString(std::wstring(c.pszFolder));
    }
}
