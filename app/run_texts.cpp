/*
 * Builds the run's progress line from its track and album counts.
 */
#include "run_texts.h"

std::string RunProgressText(std::uint64_t nTracks, std::uint64_t nAlbums) {
    return "Прописываю таги… Треков: " + std::to_string(nTracks) +
           ", альбомов: " + std::to_string(nAlbums);
}
