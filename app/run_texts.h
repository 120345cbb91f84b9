// What the window says of a run under way, in every shell: its progress where the hint stands,
// and the question that Esc, «Выход» and the close box ask while it works.
#pragma once

#include <cstdint>
#include <string>

// "Прописываю таги… Треков: 1234, альбомов: 56" (UTF-8).
std::string RunProgressText(std::uint64_t nTracks, std::uint64_t nAlbums);

// The question, with its two answers: the first, the default (Enter), stops the run and ends
// the program; the second (Esc) goes on with the run.
inline constexpr const char* kTextStopQuestion = "Остановить запись тагов и выйти из программы?";
inline constexpr const char* kTextStopAnswer = "Остановить";
inline constexpr const char* kTextGoOnAnswer = "Продолжить";
