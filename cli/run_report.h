// What the front end tells of a run as it goes: the engine's messages, the dry run's listing,
// the counts for the summary, the status line on a terminal. Everything is told on the thread
// that walks, in listing order, and all of its state lives here.
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>

#include "../tagger/tagging.h"
#include "console.h"
#include "options.h"

struct CTally {
    std::size_t nTagged = 0;         // appended (in a dry run: would be)
    std::size_t nAlreadyTagged = 0;  // found tagged by a tagging run
    std::size_t nRemoved = 0;        // our blocks taken off (in a dry run: would be)
    std::size_t nNotOurs = 0;        // blocks a removal leaves
    std::size_t nUntagged = 0;       // tracks a removal found without a block
    std::size_t nUnopenable = 0;
    std::size_t nAlbums = 0;           // album folders walked
    std::size_t nUnlistedFolders = 0;  // folders that could not be listed (or not to the end)

    std::size_t Tracks() const noexcept {
        return nTagged + nAlreadyTagged + nRemoved + nNotOurs + nUntagged + nUnopenable;
    }
};

class CFrontEndReport : public CRunReport {
public:
    CFrontEndReport(CConsole& console, const COptions& options);

    void OnTrack(const CTrack& track, const CTrackResult& result) override;
    void OnTrackFailed(const CTrack& track, const CFileException& e) override;
    void OnListingFailed(const std::string& strAlbum, SysError nError) override;
    void OnAlbumDone(const std::string& strAlbum) override;
    void OnWidth(std::size_t nWidth) override { m_nWidth = nWidth; }

    // Whether the run reached what it was for (the exit status 0): some track ends tagged, or,
    // for a removal, some track was reached and ends without a block of ours.
    bool Succeeded() const noexcept;
    // The run was stopped by a signal of this number after what it told.
    void SetStoppedBy(int nSignal) noexcept { m_nStoppedBy = nSignal; }
    // The line the summary is, as of now.
    std::string Summary() const;

private:
    void Listing(const std::string& strWhat, const std::string& strPath,
                 const std::string& strDetail = "");
    // A dry run writes nothing, so a file it reaches a second time looks as it did the first
    // time; the run would find it as its first reach left it.
    ETrackOutcome AsTheRunWouldFindIt(const CTrack& track, const CTrackResult& result);
    void ShowProgress();
    // A track or folder the run could not work on, on standard error: the engine's own words,
    // then which one and why.
    void NotFound(const std::string& strPath, SysError nError);

    CConsole& m_console;
    const COptions& m_options;
    CTally m_tally;
    std::size_t m_nWidth = 1;  // how many tracks the run keeps in flight now
    int m_nStoppedBy = 0;      // the signal that stopped the run; 0 while it goes on
    // Files with other names (hard links) that the dry run would change: met again under another
    // name, they are found changed. Only such files are kept, so that a dry run does not grow
    // with the archive.
    std::set<SFileKey> m_changedWithOtherNames;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastStatus{};
};
