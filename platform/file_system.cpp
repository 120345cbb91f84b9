#include "file_system.h"

namespace {
CFileSystem* g_pFileSystem = nullptr;
}

CFileSystem& FileSystem() noexcept {
    return g_pFileSystem != nullptr ? *g_pFileSystem : NativeFileSystem();
}

CFileSystem* SetFileSystem(CFileSystem* pFileSystem) noexcept {
    CFileSystem* pPrevious = &FileSystem();
    g_pFileSystem = pFileSystem;
    return pPrevious;
}

std::string DescribeError(SysError nError) {
    if (nError == kLeadsOut) return "it leads out of the archive folder";
    return FileSystem().ErrorText(nError);
}
