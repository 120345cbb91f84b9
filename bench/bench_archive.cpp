/*
 * Builds a throwaway archive of albums of filler tracks in a fresh temporary folder and deletes it
 * on destruction. Paths and sizes are recomputed from album and track indices, so Untag and
 * CountTagged reach exactly the files the constructor wrote.
 */
#include "bench_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

CBenchArchive::CBenchArchive(std::size_t nAlbums, std::size_t nPerAlbum, std::size_t nTrackBytes,
                             const std::string& strParent)
    : m_nAlbums(nAlbums), m_nPerAlbum(nPerAlbum), m_nTrackBytes(nTrackBytes) {
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate =
        (strParent.empty() ? std::string(pszTmp != nullptr ? pszTmp : "/tmp") : strParent) +
        "/zt-bench-XXXXXX";
    // mkdtemp replaces the six X in place, so the string then holds the path of the folder it
    // made.
    if (::mkdtemp(strTemplate.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_strRoot = strTemplate;
    for (std::size_t a = 0; a < m_nAlbums; ++a) {
        fs::create_directory(m_strRoot + "/Альбом " + std::to_string(a));
        for (std::size_t t = 0; t < m_nPerAlbum; ++t)
            std::ofstream(TrackPath(a, t), std::ios::binary) << std::string(TrackSize(t), 'x');
    }
}

CBenchArchive::~CBenchArchive() {
    std::error_code ec;
    // The error code keeps the destructor from throwing when removal fails.
    fs::remove_all(m_strRoot, ec);
}

std::string CBenchArchive::TrackPath(std::size_t nAlbum, std::size_t nTrack) const {
    // The prefix stays two digits: track 95 gives "15 - Песня 95.mp3".
    return m_strRoot + "/Альбом " + std::to_string(nAlbum) + "/" +
           std::to_string(10 + nTrack % 90) + " - Песня " + std::to_string(nTrack) + ".mp3";
}

void CBenchArchive::Untag() const {
    for (std::size_t a = 0; a < m_nAlbums; ++a)
        for (std::size_t t = 0; t < m_nPerAlbum; ++t)
            if (::truncate(TrackPath(a, t).c_str(), static_cast<off_t>(TrackSize(t))) != 0)
                throw std::runtime_error("truncate failed");
}

std::size_t CBenchArchive::CountTagged() const {
    std::size_t nTagged = 0;
    for (std::size_t a = 0; a < m_nAlbums; ++a) {
        for (std::size_t t = 0; t < m_nPerAlbum; ++t) {
            struct stat st {};
            // Tagged means exactly one 128-byte block added: track 3 at the default size, 203
            // bytes, counts at 331.
            if (::stat(TrackPath(a, t).c_str(), &st) == 0 &&
                static_cast<std::size_t>(st.st_size) == TrackSize(t) + 128)
                ++nTagged;
        }
    }
    return nTagged;
}
