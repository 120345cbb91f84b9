// A file as the user knows it: its full path, as the current directory is now.
#pragma once

#include <string>

// strPath itself when it is already absolute, or when the full path cannot be had.
std::string FullPath(const std::string& strPath);
