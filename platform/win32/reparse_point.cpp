#include "reparse_point.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The reparse data's layout (REPARSE_DATA_BUFFER, which only the driver kit declares): the tag,
// the length of what follows the 8-byte header, then for both kinds the substitute name's and
// the print name's offset and length in bytes within the path buffer, which a symbolic link's
// flags precede.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kMountPointPaths = kHeader + 8;
constexpr std::size_t kSymbolicLinkPaths = kHeader + 12;

std::uint16_t Word(const std::byte* pData, std::size_t nAt) {
    std::uint16_t nWord = 0;
    std::memcpy(&nWord, pData + nAt, sizeof nWord);
    return nWord;
}

// The name at nOffset, nLength bytes, in the path buffer at nPaths; empty where it does not lie
// within the data.
std::wstring Name(const std::byte* pData, std::size_t nSize, std::size_t nPaths,
                  std::size_t nOffset, std::size_t nLength) {
    if (nLength % sizeof(wchar_t) != 0 || nPaths + nOffset + nLength > nSize) return {};
    std::wstring strName(nLength / sizeof(wchar_t), L'\0');
    std::memcpy(strName.data(), pData + nPaths + nOffset, nLength);
    return strName;
}

// An NT path in the form a Win32 user writes it.
std::wstring Win32Form(std::wstring strName) {
    constexpr std::wstring_view kNtObjects = L"\\??\\";
    constexpr std::wstring_view kUnc = L"UNC\\";
    if (!std::wstring_view(strName).starts_with(kNtObjects)) return strName;
    std::wstring_view strRest = std::wstring_view(strName).substr(kNtObjects.size());
    if (strRest.starts_with(kUnc)) return L"\\\\" + std::wstring(strRest.substr(kUnc.size()));
    if (strRest.size() >= 2 && strRest[1] == L':') return std::wstring(strRest);
    return L"\\\\?\\" + std::wstring(strRest);  // a volume's GUID path, say
}

}  // namespace

bool IsLinkEntry(std::uint32_t nAttributes, std::uint32_t nReparseTag) noexcept {
    // The tag means something only where the attribute says there is a reparse point.
    return (nAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(nReparseTag) != 0;
}

std::wstring ReparseTargetName(const std::byte* pData, std::size_t nSize) {
    if (nSize < kHeader) return {};
    DWORD nTag = 0;
    std::memcpy(&nTag, pData, sizeof nTag);
    nSize = std::min(nSize, kHeader + Word(pData, 4));
    const std::size_t nPaths = nTag == IO_REPARSE_TAG_SYMLINK       ? kSymbolicLinkPaths
                               : nTag == IO_REPARSE_TAG_MOUNT_POINT ? kMountPointPaths
                                                                    : 0;
    if (nPaths == 0 || nSize < nPaths) return {};
    std::wstring strPrint = Name(pData, nSize, nPaths, Word(pData, 12), Word(pData, 14));
    if (!strPrint.empty()) return strPrint;
    return Win32Form(Name(pData, nSize, nPaths, Word(pData, 8), Word(pData, 10)));
}
