#include "final_path.h"

#include <string>

namespace {

std::wstring_view WithoutTrailingSeparators(std::wstring_view strPath) noexcept {
    while (!strPath.empty() && strPath.back() == L'\\') strPath.remove_suffix(1);
    return strPath;
}

// The path of the open file in one form (VOLUME_NAME_*), its names as the file system spells
// them; 0 or the system's error.
DWORD FinalPath(HANDLE hFile, DWORD nForm, std::wstring* pstrPath) noexcept {
    try {
        pstrPath->assign(MAX_PATH, L'\0');
        for (;;) {
            const DWORD nLength = ::GetFinalPathNameByHandleW(hFile, pstrPath->data(),
                                                              static_cast<DWORD>(pstrPath->size()),
                                                              nForm | FILE_NAME_NORMALIZED);
            if (nLength == 0) return ::GetLastError();
            if (nLength < pstrPath->size()) {
                pstrPath->resize(nLength);
                return 0;
            }
            pstrPath->resize(nLength);  // the size it needs, its terminator counted
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

bool PathLiesInside(std::wstring_view strTop, std::wstring_view strFolder) noexcept {
    strTop = WithoutTrailingSeparators(strTop);
    strFolder = WithoutTrailingSeparators(strFolder);
    if (strTop.empty() || strFolder.size() <= strTop.size() + 1 ||
        strFolder[strTop.size()] != L'\\')
        return false;
    return ::CompareStringOrdinal(strTop.data(), static_cast<int>(strTop.size()), strFolder.data(),
                                  static_cast<int>(strTop.size()), TRUE) == CSTR_EQUAL;
}

DWORD FolderLiesInside(HANDLE hTop, HANDLE hFolder, bool* pbInside) noexcept {
    // A drive letter is what the user sees, and a mapped drive comes out as its UNC path, so
    // that a link by either name to one share compares alike. A volume mounted without a letter
    // has only its GUID path; a file system the mount manager does not know, only its device's.
    DWORD nError = ERROR_PATH_NOT_FOUND;
    for (const DWORD nForm : {VOLUME_NAME_DOS, VOLUME_NAME_GUID, VOLUME_NAME_NT}) {
        std::wstring strTop, strFolder;
        const DWORD nTopError = FinalPath(hTop, nForm, &strTop);
        const DWORD nFolderError = FinalPath(hFolder, nForm, &strFolder);
        if (nTopError == 0 && nFolderError == 0) {
            *pbInside = PathLiesInside(strTop, strFolder);
            return 0;
        }
        nError = nFolderError != 0 ? nFolderError : nTopError;
    }
    return nError;
}
