#include <windows.h>

#include "../full_path.h"
#include "wide.h"

std::string FullPath(const std::string& strPath) {
    const std::wstring strWide = Utf8ToWide(strPath);
    const DWORD nLength = ::GetFullPathNameW(strWide.c_str(), 0, nullptr, nullptr);
    if (strPath.empty() || nLength == 0) return strPath;
    std::wstring strFull(nLength, L'\0');
    const DWORD nWritten = ::GetFullPathNameW(strWide.c_str(), nLength, strFull.data(), nullptr);
    if (nWritten == 0 || nWritten >= nLength) return strPath;
    strFull.resize(nWritten);
    return WideToUtf8(strFull);
}
