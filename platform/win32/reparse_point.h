// Which reparse points a track may be: a name surrogate (a symbolic link, a junction, a mount
// point) stands for another file or folder, and a write through it would land outside the
// album. Any other reparse point, such as a cloud-synced placeholder, is the file itself.
#pragma once

#include <cstdint>

// Whether an entry of these attributes and reparse tag (as the search or the opened handle
// reports them) is refused as a track.
bool IsLinkEntry(std::uint32_t nAttributes, std::uint32_t nReparseTag) noexcept;
