// The ID3v1 tag block that ends a tagged track file: how it is written, recognised and undone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../platform/file.h"

inline constexpr std::size_t kTagBlockSize = 128;
inline constexpr std::string_view kTagMagic = "TAG";
inline constexpr std::size_t kTitleOffset = 3;
inline constexpr std::size_t kArtistOffset = 33;
inline constexpr std::size_t kFieldSize = 30;
// The band, "Зеливар Тромбуксия", as its 18 Windows-1251 bytes.
inline constexpr std::string_view kArtist =
    "\xC7\xE5\xEB\xE8\xE2\xE0\xF0\x20\xD2\xF0\xEE\xEC\xE1\xF3\xEA\xF1\xE8\xFF";
// A value to which the genre list assigns no genre.
inline constexpr unsigned char kGenre = 255;

using TagBlock = std::array<char, kTagBlockSize>;

// The block for a song title: its first 30 bytes, the artist, genre 255, zeros elsewhere.
TagBlock MakeTagBlock(std::string_view strSongTitle) noexcept;

// What the end of a track holds.
enum class ETrackEnd {
    untagged,
    tagged,
    // More than the length measured at its opening: another writer appended to it while the file
    // system still reported the old length. Nothing may be written at that length.
    grown,
};

// Whether the file, open for reading, ends in a tag block; nLength receives its length. A file
// shorter than a block raises the file exception (bad seek); one that holds fewer bytes than
// measured raises it too (end of file).
ETrackEnd HasTag(CFile& file, std::uint64_t& nLength);

// Appends the block to the file, open for writing and still nLength bytes long, and closes it.
// On a failure the file is cut back to nLength before the file exception passes on, so that it
// never ends in part of a block. (That tags are present is recorded where results are told, in
// listing order: this may run on any thread.)
void AppendTag(CFile& file, std::uint64_t nLength, std::string_view strSongTitle);

// Whether the file, open for reading, nLength bytes long and ending in a tag block, ends in
// ours: the very block AppendTag writes for this song title, after content that a run would
// have tagged (at least a block long, not ending in a block itself).
bool EndsInOurBlock(CFile& file, std::uint64_t nLength, std::string_view strSongTitle);

// Undoes AppendTag: where the file, open for update, is still nLength plus a block long and ends
// in the very block AppendTag wrote for this title, cuts it back to nLength.
void TakeBackTag(CFile& file, std::uint64_t nLength, std::string_view strSongTitle);
