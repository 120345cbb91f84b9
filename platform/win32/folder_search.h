// A directory search on Windows: the folder opened once and listed through its own handle.
#pragma once

#include <memory>
#include <string>

#include "../file_system.h"

// Starts the search of strDir (relative to the current directory) for names matching
// strPattern, as CFileSystem::FindFiles does.
std::unique_ptr<CDirSearch> StartFolderSearch(const std::string& strDir,
                                              const std::string& strPattern, EReach eReach,
                                              SysError* pError);
