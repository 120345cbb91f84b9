// Where an open folder really lies, links and all resolved, and whether it lies inside another.
// Asked of the handles themselves, never of a path looked up a second time, so that a folder
// swapped for a link in between cannot slip through.
#pragma once

#include <windows.h>

#include <string_view>

// Whether strFolder lies below strTop: strTop and a separator begin it, and a name follows. Both
// are final paths of one form, as GetFinalPathNameByHandleW gives them; names are compared
// without regard to letter case, as NTFS and SMB shares compare them, and a trailing separator
// on either is no name. A folder is not inside itself.
bool PathLiesInside(std::wstring_view strTop, std::wstring_view strFolder) noexcept;

// Whether the open folder hFolder lies inside the open folder hTop (hTop itself does not), by
// their final paths in the first form both have: a drive letter or UNC path, else the volume's
// GUID path, else the NT device path. Gives the system's error where no form serves both, else 0.
DWORD FolderLiesInside(HANDLE hTop, HANDLE hFolder, bool* pbInside) noexcept;
