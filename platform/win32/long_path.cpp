#include "long_path.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kNtObjects = L"\\??\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool HasDrive(std::wstring_view strPath) {
    return strPath.size() >= 2 && strPath[1] == L':' &&
           ((strPath[0] >= L'A' && strPath[0] <= L'Z') ||
            (strPath[0] >= L'a' && strPath[0] <= L'z'));
}

bool SameDrive(wchar_t a, wchar_t b) { return (a | 0x20) == (b | 0x20); }

// An absolute path split at its root: "C:" or "\\server\share", then the names below it.
struct CAbsolute {
    std::wstring strRoot;
    bool bUnc = false;
    std::vector<std::wstring> names;
};

// Adds the names of strPath to names, as the system's own path parsing would, less its trimming.
void AddNames(std::vector<std::wstring>& names, std::wstring_view strPath) {
    std::size_t nAt = 0;
    while (nAt < strPath.size()) {
        std::size_t nEnd = nAt;
        while (nEnd < strPath.size() && !IsSeparator(strPath[nEnd])) ++nEnd;
        const std::wstring_view strName = strPath.substr(nAt, nEnd - nAt);
        if (strName == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!strName.empty() && strName != L".") {
            names.emplace_back(strName);
        }
        nAt = nEnd + 1;
    }
}

// "\\server\share\rest": the server and share as root; false when either is missing.
bool SplitUnc(std::wstring_view strPath, CAbsolute& absolute) {
    std::size_t nAt = 2;
    std::wstring strRoot = L"\\\\";
    for (int nPart = 0; nPart < 2; ++nPart) {
        const std::size_t nStart = nAt;
        while (nAt < strPath.size() && !IsSeparator(strPath[nAt])) ++nAt;
        if (nAt == nStart) return false;
        if (nPart == 1) strRoot += L'\\';
        strRoot += strPath.substr(nStart, nAt - nStart);
        if (nAt < strPath.size()) ++nAt;
    }
    absolute.strRoot = std::move(strRoot);
    absolute.bUnc = true;
    AddNames(absolute.names, strPath.substr(std::min(nAt, strPath.size())));
    return true;
}

// The current directory split; false when it is no absolute path.
bool SplitCurrentDir(std::wstring_view strDir, CAbsolute& absolute) {
    if (strDir.starts_with(kExtendedUnc)) {
        return SplitUnc(std::wstring(L"\\\\") + std::wstring(strDir.substr(kExtendedUnc.size())),
                        absolute);
    }
    if (strDir.starts_with(kExtended)) strDir.remove_prefix(kExtended.size());
    if (strDir.size() >= 2 && IsSeparator(strDir[0]) && IsSeparator(strDir[1]))
        return SplitUnc(strDir, absolute);
    if (!HasDrive(strDir) || (strDir.size() > 2 && !IsSeparator(strDir[2]))) return false;
    absolute.strRoot = strDir.substr(0, 2);
    AddNames(absolute.names, strDir.substr(2));
    return true;
}

}  // namespace

std::wstring ExtendedPath(std::wstring_view strCurrentDir, std::wstring_view strPath) {
    if (strPath.starts_with(kExtended) || strPath.starts_with(kDevice) ||
        strPath.starts_with(kNtObjects))
        return std::wstring(strPath);
    CAbsolute absolute;
    if (strPath.size() >= 2 && IsSeparator(strPath[0]) && IsSeparator(strPath[1])) {
        if (!SplitUnc(strPath, absolute)) return std::wstring(strPath);
    } else {
        if (!SplitCurrentDir(strCurrentDir, absolute)) return std::wstring(strPath);
        if (HasDrive(strPath)) {
            // "D:\x" stands on its own; "D:x" is relative to the current directory only when
            // that is on drive D (the system keeps one per drive; the others are taken as the
            // drive's root).
            const bool bHere = !absolute.bUnc && SameDrive(strPath[0], absolute.strRoot[0]);
            if ((strPath.size() > 2 && IsSeparator(strPath[2])) || !bHere) {
                absolute.names.clear();
                absolute.bUnc = false;
            }
            absolute.strRoot = strPath.substr(0, 2);
            strPath.remove_prefix(2);
        } else if (!strPath.empty() && IsSeparator(strPath[0])) {
            absolute.names.clear();  // "\x": from the root of the current directory's drive
        }
        AddNames(absolute.names, strPath);
    }
    std::wstring strOut;
    if (absolute.bUnc) {
        strOut = std::wstring(kExtendedUnc) + absolute.strRoot.substr(2);
    } else {
        strOut = std::wstring(kExtended) + absolute.strRoot;
    }
    if (absolute.names.empty()) strOut += L'\\';
    for (const std::wstring& strName : absolute.names) strOut += L'\\' + strName;
    return strOut;
}

std::wstring DisplayPath(std::wstring_view strExtended) {
    if (strExtended.starts_with(kExtendedUnc))
        return L"\\\\" + std::wstring(strExtended.substr(kExtendedUnc.size()));
    if (strExtended.starts_with(kExtended)) strExtended.remove_prefix(kExtended.size());
    return std::wstring(strExtended);
}

std::wstring CurrentDirectory() {
    std::wstring strDir(MAX_PATH, L'\0');
    for (;;) {
        const DWORD nLength =
            ::GetCurrentDirectoryW(static_cast<DWORD>(strDir.size()), strDir.data());
        if (nLength == 0) return std::wstring();
        if (nLength < strDir.size()) {
            strDir.resize(nLength);
            return strDir;
        }
        strDir.resize(nLength);  // the size it needs, its terminator counted
    }
}
