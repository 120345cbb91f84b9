#include "id3v1.h"

#include <algorithm>

TagBlock MakeTagBlock(std::string_view strSongTitle) noexcept {
    TagBlock block{};
    std::copy(kTagMagic.begin(), kTagMagic.end(), block.begin());
    const std::string_view strTitle = strSongTitle.substr(0, kFieldSize);
    std::copy(strTitle.begin(), strTitle.end(), block.begin() + kTitleOffset);
    std::copy(kArtist.begin(), kArtist.end(), block.begin() + kArtistOffset);
    block[kTagBlockSize - 1] = static_cast<char>(kGenre);
    return block;
}

ETrackEnd HasTag(CFile& file, std::uint64_t& nLength) {
    nLength = file.GetLength();
    file.Seek(static_cast<std::int64_t>(nLength) - static_cast<std::int64_t>(kTagBlockSize));
    // The block's place and one byte past the measured end, in one read: a byte there means the
    // file has grown since it was measured.
    char tail[kTagBlockSize + 1] = {};
    const std::size_t nRead = file.Read(tail, sizeof tail);
    // Fewer bytes than the length promised: the file is not what it was measured to be. Taking
    // it for untagged could give a tagged file a second block, so the run stops here.
    if (nRead < kTagBlockSize)
        throw CFileException(CFileException::ECause::endOfFile, 0, file.GetFilePath());
    if (nRead > kTagBlockSize) return ETrackEnd::grown;
    return std::string_view(tail, kTagMagic.size()) == kTagMagic ? ETrackEnd::tagged
                                                                 : ETrackEnd::untagged;
}

namespace {

// Best effort: the failure that brought us here is what the caller must hear about.
void CutBack(CFile& file, std::uint64_t nLength) noexcept {
    try {
        file.SetLength(nLength);
    } catch (const CFileException&) {
    }
}

}  // namespace

void AppendTag(CFile& file, std::uint64_t nLength, std::string_view strSongTitle) {
    const TagBlock block = MakeTagBlock(strSongTitle);
    file.Seek(static_cast<std::int64_t>(nLength));
    try {
        file.Write(block.data(), block.size());
    } catch (const CFileException&) {
        CutBack(file, nLength);
        throw;
    }
    try {
        file.Close();
    } catch (const CFileException&) {
        // The handle is gone with the failed close (the object still knows its path): reach the
        // file again to take the block off.
        CFile again;
        if (again.Open(file.GetFilePath(), CFile::EMode::write, file.GetFolder()) &&
            again.GetLength() == nLength + kTagBlockSize)
            CutBack(again, nLength);
        again.Abort();
        throw;
    }
}

namespace {

// Reads exactly nCount bytes at nOffset; fewer mean the file is not what it was measured to be.
void ReadExactly(CFile& file, std::uint64_t nOffset, char* pBuffer, std::size_t nCount) {
    file.Seek(static_cast<std::int64_t>(nOffset));
    if (file.Read(pBuffer, nCount) != nCount)
        throw CFileException(CFileException::ECause::endOfFile, 0, file.GetFilePath());
}

}  // namespace

bool EndsInOurBlock(CFile& file, std::uint64_t nLength, std::string_view strSongTitle) {
    // A run appends only to a track of at least one block's length that ends in no block.
    if (nLength < 2 * kTagBlockSize) return false;
    TagBlock block{};
    ReadExactly(file, nLength - kTagBlockSize, block.data(), block.size());
    if (block != MakeTagBlock(strSongTitle)) return false;
    char magic[3] = {};
    ReadExactly(file, nLength - 2 * kTagBlockSize, magic, sizeof magic);
    return std::string_view(magic, sizeof magic) != kTagMagic;
}

void TakeBackTag(CFile& file, std::uint64_t nLength, std::string_view strSongTitle) {
    if (file.GetLength() != nLength + kTagBlockSize) return;
    TagBlock tail{};
    file.Seek(static_cast<std::int64_t>(nLength));
    if (file.Read(tail.data(), tail.size()) == tail.size() && tail == MakeTagBlock(strSongTitle))
        file.SetLength(nLength);
}
