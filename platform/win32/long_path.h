// Paths as the Win32 calls are given them: absolute and in the extended-length form, which is
// not capped at MAX_PATH and keeps a name's trailing dots and spaces ("Live.", "Demo ").
#pragma once

#include <string>
#include <string_view>

// strPath taken against strCurrentDir ("C:\dir", "\\server\share\dir" or the extended form of
// either), with "/" read as "\", empty and "." parts dropped and ".." taking back one name, in the
// form "\\?\C:\..." or "\\?\UNC\server\share\...". A path already in the extended or device form
// ("\\?\", "\\.\", "\??\") is given back unchanged; so is strPath when strCurrentDir is not an
// absolute path, which leaves the system to read it as it always has.
std::wstring ExtendedPath(std::wstring_view strCurrentDir, std::wstring_view strPath);

// An extended-length path as a user reads it: "C:\..." or "\\server\share\...".
std::wstring DisplayPath(std::wstring_view strExtended);

// The process's current directory; empty when the system cannot give it.
std::wstring CurrentDirectory();
