/*
 * Holds which file system every caller gets: one put in place by SetFileSystem, otherwise the
 * native one.
 */
#include "file_system.h"

namespace {
CFileSystem* g_pFileSystem = nullptr;
}

CFileSystem& FileSystem() noexcept {
    return g_pFileSystem != nullptr ? *g_pFileSystem : NativeFileSystem();
}

CFileSystem* SetFileSystem(CFileSystem* pFileSystem) noexcept {
    // Read through FileSystem(), so the first replacement gives back the native one rather than
    // null.
    CFileSystem* pPrevious = &FileSystem();
    g_pFileSystem = pFileSystem;
    return pPrevious;
}

std::string DescribeError(SysError nError) {
    if (nError == kLeadsOut) return "it leads out of the archive folder";
    if (nError == kOnlyReadable) return "it may only be read";
    if (nError == kChangedMeanwhile) return "another program changed it during the run";
    return FileSystem().ErrorText(nError);
}
