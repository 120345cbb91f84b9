// Which reparse points a track may be: a name surrogate (a symbolic link, a junction, a mount
// point) stands for another file or folder, and a write through it would land outside the
// album. Any other reparse point, such as a cloud-synced placeholder, is the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether an entry of these attributes and reparse tag (as the search or the opened handle
// reports them) is refused as a track.
bool IsLinkEntry(std::uint32_t nAttributes, std::uint32_t nReparseTag) noexcept;

// What a symbolic link's or a junction's reparse data (nSize bytes, as FSCTL_GET_REPARSE_POINT
// gives them) names, for the user to read: its print name, else its substitute name in the
// Win32 form ("\??\C:\x" as "C:\x", "\??\UNC\nas\x" as "\\nas\x"). Empty for any other reparse
// point, and for data that does not hold together.
std::wstring ReparseTargetName(const std::byte* pData, std::size_t nSize);
