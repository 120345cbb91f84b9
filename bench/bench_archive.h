// The archives the benchmark times: albums of small untagged tracks in a temporary folder.
#pragma once

#include <cstddef>
#include <string>

class CBenchArchive {
public:
    // Tracks of a few hundred bytes each, or of nTrackBytes; in strParent, else in $TMPDIR.
    CBenchArchive(std::size_t nAlbums, std::size_t nPerAlbum, std::size_t nTrackBytes = 0,
                  const std::string& strParent = {});
    CBenchArchive(const CBenchArchive&) = delete;
    CBenchArchive& operator=(const CBenchArchive&) = delete;
    ~CBenchArchive();

    const std::string& Root() const noexcept { return m_strRoot; }
    // The root's own name, to reach the archive through another path to its parent.
    std::string Name() const { return m_strRoot.substr(m_strRoot.rfind('/') + 1); }
    std::size_t Tracks() const noexcept { return m_nAlbums * m_nPerAlbum; }
    // Takes every block off again, so that the next run finds the archive untagged.
    void Untag() const;
    // How many tracks now carry one block.
    std::size_t CountTagged() const;

private:
    std::string TrackPath(std::size_t nAlbum, std::size_t nTrack) const;
    std::size_t TrackSize(std::size_t nTrack) const noexcept {
        return m_nTrackBytes != 0 ? m_nTrackBytes : 200 + nTrack % 7;
    }

    std::size_t m_nAlbums;
    std::size_t m_nPerAlbum;
    std::size_t m_nTrackBytes;
    std::string m_strRoot;
};
