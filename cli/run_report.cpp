/*
 * Turns the engine's per-track and per-folder callbacks into what the user sees. On a real run it
 * passes on the base report's messages and writes "File not found" lines on standard error. On a
 * dry run it writes one tab-separated listing line per track on standard output. Every callback
 * updates the tally that Succeeded and Summary read at the end, and tracks and albums also nudge a
 * throttled status line. In a dry run AsTheRunWouldFindIt adjusts the outcome for a file reached
 * twice, since nothing was written between the two reaches.
 */
#include "run_report.h"

#include <cstdio>

#include "../platform/codepage.h"
#include "../platform/file_exception.h"
#include "../platform/process.h"
#include "../tagger/id3v1.h"
#include "show_name.h"

namespace {

// A status line only for a run that has lasted this long, rewritten at most this often.
constexpr auto kStatusAfter = std::chrono::seconds(1);
// With these values a status first appears at least one second into the run, and after that at
// most ten times a second.
constexpr auto kStatusEvery = std::chrono::milliseconds(100);

// The singular is used only for exactly one: Count(0, "track", "tracks") gives "0 tracks", and
// Count(1, ...) gives "1 track".
std::string Count(std::size_t n, const char* pszOne, const char* pszMany) {
    return std::to_string(n) + ' ' + (n == 1 ? pszOne : pszMany);
}

// The three stop signals get their names; any other number is shown as "signal N".
std::string SignalName(int nSignal) {
    switch (nSignal) {
        case kSignalHangUp:
            return "SIGHUP";
        case kSignalInterrupt:
            return "SIGINT";
        case kSignalTerminate:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(nSignal);
    }
}

}  // namespace

CFrontEndReport::CFrontEndReport(CConsole& console, const COptions& options)
    : m_console(console), m_options(options) {}

// Worked case: in a tagging dry run, hard link A reports appended with other names, so its key is
// recorded. Link B of the same file, reached later, is then reported as alreadyTagged, as a real
// run would find it.
ETrackOutcome CFrontEndReport::AsTheRunWouldFindIt(const CTrack& track,
                                                   const CTrackResult& result) {
    const ETrackOutcome eOutcome = result.eOutcome;
    // A file that could not be opened has nothing to carry over from an earlier reach.
    if (eOutcome == ETrackOutcome::unopenable) return eOutcome;
    const bool bChanges = eOutcome == ETrackOutcome::appended || eOutcome == ETrackOutcome::removed;
    // What a first reach that changed the file left: a tagged track, or one without our block.
    const ETrackOutcome eAsChanged =
        m_options.bRemoveTags ? ETrackOutcome::untagged : ETrackOutcome::alreadyTagged;
    // A file with other names, changed at an earlier one: found changed at this one.
    const bool bOtherNames = result.bOtherNames && track.key.Known();
    // A recorded key decides first, whichever album the name is in.
    if (bOtherNames && m_changedWithOtherNames.contains(track.key)) return eAsChanged;
    // Its album folder was walked before: the very same entry, judged the same way then.
    if (track.bAlbumReachedBefore) return bChanges ? eAsChanged : eOutcome;
    if (!bOtherNames) return eOutcome;
    // Only changing outcomes are recorded; a key already in the set stays once.
    if (bChanges) m_changedWithOtherNames.insert(track.key);
    return eOutcome;
}

// A real run counts the outcome as reported; a dry run first adjusts it, so its counts and listing
// match a real run. Listing prints nothing outside a dry run.
void CFrontEndReport::OnTrack(const CTrack& track, const CTrackResult& result) {
    const std::string strPath = track.Path();
    // A dry run's listing says it all; a real run's "File not found :(" says which and why.
    if (!m_options.bDryRun && result.eOutcome == ETrackOutcome::unopenable)
        NotFound(strPath, result.nError);
    else if (!m_options.bDryRun)
        CRunReport::OnTrack(track, result);
    const ETrackOutcome eOutcome =
        m_options.bDryRun ? AsTheRunWouldFindIt(track, result) : result.eOutcome;
    switch (eOutcome) {
        case ETrackOutcome::unopenable:
            ++m_tally.nUnopenable;
            Listing("cannot open", strPath, DescribeError(result.nError));
            break;
        case ETrackOutcome::alreadyTagged:
            ++m_tally.nAlreadyTagged;
            Listing("already tagged", strPath);
            break;
        case ETrackOutcome::appended:
            ++m_tally.nTagged;
            // The title as the block will hold it: its first 30 bytes in Windows-1251.
            Listing("would tag", strPath,
                    "«" + Cp1251ToUtf8(result.strSongTitle.substr(0, kFieldSize)) + "»");
            break;
        case ETrackOutcome::untagged:
            ++m_tally.nUntagged;
            Listing("no tag", strPath);
            break;
        case ETrackOutcome::removed:
            ++m_tally.nRemoved;
            Listing("would remove", strPath);
            break;
        case ETrackOutcome::notOurs:
            ++m_tally.nNotOurs;
            Listing("not ours", strPath);
            break;
    }
    ShowProgress();
}

// Adds nothing to the tally, so the failing track is missing from the summary's counts; it is only
// listed, and only in a dry run.
void CFrontEndReport::OnTrackFailed(const CTrack& track, const CFileException& e) {
    Listing("stops the run", track.Path(), DescribeFileException(e));
}

// Counted in every mode. A folder whose link leads out of the archive (kLeadsOut) is listed with
// its link target instead of an error text.
void CFrontEndReport::OnListingFailed(const std::string& strAlbum, SysError nError) {
    if (!m_options.bDryRun) NotFound(strAlbum, nError);
    ++m_tally.nUnlistedFolders;
    if (nError == kLeadsOut)
        Listing("leads out", strAlbum, "→ " + FileSystem().LinkTarget(strAlbum));
    else
        Listing("cannot list", strAlbum, DescribeError(nError));
}

void CFrontEndReport::OnAlbumDone(const std::string& /*strAlbum*/) {
    ++m_tally.nAlbums;
    ShowProgress();
}

// A removal succeeds once any track is reached and opened, even one that never had a tag; a
// tagging run succeeds only if some track ends tagged, so meeting only unopenable tracks gives
// false.
bool CFrontEndReport::Succeeded() const noexcept {
    if (m_options.bRemoveTags) return m_tally.nRemoved + m_tally.nNotOurs + m_tally.nUntagged > 0;
    return m_tally.nTagged + m_tally.nAlreadyTagged > 0;
}

// Worked case: a real tagging run stopped by SIGINT after 2 tagged and 1 already tagged track in
// one album gives "Summary (stopped by SIGINT after 3 tracks, the rest left as they were): 2
// tagged now, 1 already tagged, 0 could not be opened, in 1 album folder; T s.", where T is the
// elapsed time.
std::string CFrontEndReport::Summary() const {
    const CTally& t = m_tally;
    const bool bDry = m_options.bDryRun;
    std::string strText = bDry ? "Summary (dry run, nothing written" : "Summary";
    if (m_nStoppedBy != 0) {
        strText += std::string(bDry ? "; " : " (") + "stopped by " + SignalName(m_nStoppedBy) +
                   " after " + Count(t.Tracks(), "track", "tracks") +
                   (bDry ? "" : ", the rest left as they were");
    }
    // Closes the parenthesis opened by the dry-run prefix or by the stop note; when neither was
    // opened, there is none to close.
    strText += bDry || m_nStoppedBy != 0 ? "): " : ": ";
    if (m_options.bRemoveTags) {
        strText += bDry ? Count(t.nRemoved, "tag to remove", "tags to remove")
                        : Count(t.nRemoved, "tag removed", "tags removed");
        strText += ", " + std::to_string(t.nNotOurs) + (bDry ? " to leave" : " left") +
                   " (not ours), " + Count(t.nUntagged, "track", "tracks") + " without a tag";
    } else {
        strText += std::to_string(t.nTagged) + (bDry ? " to tag" : " tagged now") + ", " +
                   std::to_string(t.nAlreadyTagged) + " already tagged";
    }
    strText += ", " + std::to_string(t.nUnopenable) + " could not be opened, in " +
               Count(t.nAlbums, "album folder", "album folders");
    if (t.nUnlistedFolders > 0)
        strText += ", " + Count(t.nUnlistedFolders, "folder", "folders") + " could not be listed";
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    char szTime[64];
    // Where the storage made the run go wide, how wide it went in the end.
    if (m_nWidth > 1)
        std::snprintf(szTime, sizeof szTime, "; %.2f s, %zu at once.", elapsed.count(), m_nWidth);
    else
        std::snprintf(szTime, sizeof szTime, "; %.2f s.", elapsed.count());
    return strText + szTime;
}

// Does nothing outside a dry run, so callers may call it unconditionally.
void CFrontEndReport::Listing(const std::string& strWhat, const std::string& strPath,
                              const std::string& strDetail) {
    if (!m_options.bDryRun) return;
    // Tab-separated: a tab in a name is escaped, so the fields never run together.
    std::string strLine = strWhat + '\t' + ShowName(strPath);
    if (!strDetail.empty()) strLine += '\t' + ShowName(strDetail);
    m_console.Out(strLine);
}

// Both the path and the error text go through ShowName, so a name containing control bytes cannot
// act on the terminal.
void CFrontEndReport::NotFound(const std::string& strPath, SysError nError) {
    m_console.Err(std::string(kTextFileNotFound) + " «" + ShowName(strPath) +
                  "»: " + ShowName(DescribeError(nError)));
}

void CFrontEndReport::ShowProgress() {
    if (!m_console.HasStatusLine()) return;
    const auto now = std::chrono::steady_clock::now();
    // m_lastStatus starts at the clock's epoch, so once a second has passed the first status is
    // never held back by kStatusEvery.
    if (now - m_start < kStatusAfter || now - m_lastStatus < kStatusEvery) return;
    m_lastStatus = now;
    m_console.Status(Count(m_tally.Tracks(), "track", "tracks") + ", " +
                     Count(m_tally.nAlbums, "album", "albums") + " done");
}
