// The tagging run and the album pass over real archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../platform/file.h"
#include "../tagger/id3v1.h"
#include "../tagger/tag_removal.h"
#include "../tagger/tagging.h"
#include "support/archive.h"
#include "support/forwarding_file_system.h"

namespace {

const std::string kTrack = TrackBytes(1000);

// Track i of album A, "A/10 - T0.mp3" and on, and its song title "T0". Appended piece by piece:
// GCC 12 at -O3 takes a text put before a temporary string (operator+) for an overlapping copy.
std::string NumberedSong(int i) {
    std::string strSong = "T";
    strSong += std::to_string(i);
    return strSong;
}

std::string NumberedTrackPath(int i) {
    std::string strPath = "A/";
    strPath += std::to_string(10 + i);
    strPath += " - ";
    strPath += NumberedSong(i);
    strPath += ".mp3";
    return strPath;
}

}  // namespace

TEST(AlbumPass, EachEntryLeadsToItsOwnFile) {
    const struct {
        const char* pszEntry;  // created in album A; a name ending in '/' is a folder
        const char* pszSong;   // the song title written, or null when nothing is written
        bool bMessage;         // "File not found :(" for it
    } kCases[] = {
        {"01 - Song.mp3", "Song", false}, {".mp3", "", false},        {"a.b.mp3", "", false},
        {"02 - Song.MP3", "Song", false},  // the entry's own file, whatever the case
        {"03 - Song.Mp3", "Song", false}, {"x.mp3x", nullptr, false},  // not a track at all
        {"cover.jpg", nullptr, false},    {"y.mp3/", nullptr, true},  // a folder named like a track
    };
    for (const auto& c : kCases) {
        CTempArchive archive;
        CMessageLog log;
        archive.MakeDir("A");
        std::string strEntry = c.pszEntry;
        const bool bFolder = strEntry.back() == '/';
        if (bFolder)
            archive.MakeDir("A/" + strEntry);
        else
            archive.WriteFile("A/" + strEntry, kTrack);
        TagArchive();
        if (!bFolder) {
            EXPECT_EQ(archive.ReadFile("A/" + strEntry),
                      c.pszSong ? Tagged(kTrack, c.pszSong) : kTrack)
                << strEntry;
        }
        Messages expected;
        if (c.bMessage) expected.push_back(kNotFound);
        expected.push_back(c.pszSong ? kWritten : kFailed);
        EXPECT_EQ(log.m_messages, expected) << strEntry;
        // A second run appends nothing more.
        if (c.pszSong) {
            TagArchive();
            EXPECT_EQ(archive.ReadFile("A/" + strEntry), Tagged(kTrack, c.pszSong));
        }
    }
}

TEST(AlbumPass, EveryTrackGetsExactlyOneTurn) {
    for (const int nTracks : {1, 2, 17}) {
        CTempArchive archive;
        CMessageLog log;
        archive.MakeDir("A");
        for (int i = 0; i < nTracks; ++i) archive.WriteFile(NumberedTrackPath(i), kTrack);
        TagArchive();
        for (int i = 0; i < nTracks; ++i) {
            EXPECT_EQ(archive.ReadFile(NumberedTrackPath(i)), Tagged(kTrack, NumberedSong(i)));
        }
        EXPECT_EQ(log.m_messages, Messages{kWritten});
    }
}

TEST(TagArchive, VisitsEveryFolderOfTheRootAndNothingElse) {
    CTempArchive archive;
    CMessageLog log;
    for (const char* pszAlbum : {"Live.1990", ".covers", "Ночной город"}) {
        archive.MakeDir(pszAlbum);
        archive.WriteFile(std::string(pszAlbum) + "/01 - Song.mp3", kTrack);
    }
    archive.WriteFile("05 - Root.mp3", kTrack);  // a track in the root is no album
    archive.MakeDir("Scans");                    // an album without tracks says nothing
    archive.WriteFile("Scans/front.jpg", "jpeg");
    archive.MakeDir("Deep/Inner");  // only the root's own folders are albums
    archive.WriteFile("Deep/Inner/01 - Song.mp3", kTrack);
    TagArchive();
    for (const char* pszAlbum : {"Live.1990", ".covers", "Ночной город"})
        EXPECT_EQ(archive.ReadFile(std::string(pszAlbum) + "/01 - Song.mp3"),
                  Tagged(kTrack, "Song"));
    EXPECT_EQ(archive.ReadFile("05 - Root.mp3"), kTrack);
    EXPECT_EQ(archive.ReadFile("Deep/Inner/01 - Song.mp3"), kTrack);
    EXPECT_EQ(archive.ReadFile("Scans/front.jpg"), "jpeg");
    EXPECT_EQ(log.m_messages, Messages{kWritten});
}

TEST(TagArchive, CompletionTextSpeaksOfThisRunOnly) {
    CTempArchive archive;
    CMessageLog log;
    TagArchive();  // an empty root
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    TagArchive();
    TagArchive();  // found tagged: still in place
    std::filesystem::remove_all(archive.Root() + "/A");
    TagArchive();  // nothing left: an earlier success must not show again
    EXPECT_EQ(log.m_messages, (Messages{kFailed, kWritten, kWritten, kFailed}));
}

TEST(TagArchive, SuccessWhenSomeTracksCannotBeOpened) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("A");
    archive.MakeDir("A/one.mp3");
    archive.MakeDir("A/two.mp3");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    TagArchive();
    EXPECT_EQ(log.m_messages, (Messages{kNotFound, kNotFound, kWritten}));
}

TEST(TagArchive, AFileInUseByAnotherOpenerIsSkippedAndTaggedLater) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    {
        CFile holder;  // another copy of the program working on the file
        ASSERT_TRUE(holder.Open("A/01 - Song.mp3", CFile::EMode::read));
        TagArchive();
    }
    // Read only once the holder is gone: where sharing is denied for real, we could not.
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), kTrack);
    TagArchive();
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), Tagged(kTrack, "Song"));
    EXPECT_EQ(log.m_messages, (Messages{kNotFound, kFailed, kWritten}));
}

TEST(TagArchive, AShortTrackEndsTheRunThereWithTheFileException) {
    CTempArchive archive;
    CMessageLog log;
    for (const char* pszAlbum : {"A", "B", "C", "D", "E"}) {
        archive.MakeDir(pszAlbum);
        for (const char* pszTrack : {"01 - One.mp3", "02 - Two.mp3", "03 - Three.mp3"})
            archive.WriteFile(std::string(pszAlbum) + "/" + pszTrack, kTrack);
    }
    archive.WriteFile("C/02 - Two.mp3", std::string(127, 's'));
    // The run takes entries in the system's order: so do we, to know what comes after.
    std::vector<std::string> order;
    for (const auto& album : std::filesystem::directory_iterator(archive.Root()))
        for (const auto& track : std::filesystem::directory_iterator(album.path()))
            order.push_back(album.path().filename().string() + "/" +
                            track.path().filename().string());

    for (int nRun = 0; nRun < 2; ++nRun) {  // every run stops at the same file again
        try {
            TagArchive();
            FAIL() << "the run went past a short track";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_eCause, CFileException::ECause::badSeek);
            EXPECT_EQ(e.m_strFileName, "C/02 - Two.mp3");
        }
        bool bAfter = false;
        for (const std::string& strTrack : order) {
            const std::string strName = strTrack.substr(2);
            if (strTrack == "C/02 - Two.mp3") {
                EXPECT_EQ(archive.ReadFile(strTrack), std::string(127, 's'));
                bAfter = true;
            } else {
                const std::string strSong = strName.substr(5, strName.size() - 9);
                EXPECT_EQ(archive.ReadFile(strTrack), bAfter ? kTrack : Tagged(kTrack, strSong))
                    << strTrack;
            }
        }
    }
    EXPECT_TRUE(log.m_messages.empty());  // no completion text
}

// Tells the outcome of every track, besides what a run tells.
class CRecordingReport final : public CRunReport {
public:
    explicit CRecordingReport(std::vector<ETrackOutcome>& outcomes) : m_outcomes(outcomes) {}
    void OnTrack(const CTrack& track, const CTrackResult& result) override {
        CRunReport::OnTrack(track, result);
        m_outcomes.push_back(result.eOutcome);
    }

private:
    std::vector<ETrackOutcome>& m_outcomes;
};

// A share that still reports the length it cached before another machine appended its block.
class CStaleLengthFileSystem final : public CForwardingFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        const SysError nError =
            CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
        if (nError == 0 && pOpened->nLength >= kTagBlockSize) pOpened->nLength -= kTagBlockSize;
        return nError;
    }
};

TEST(TagArchive, ATrackLongerThanItsLengthSaysIsChangedUnderTheRunAndNeverWritten) {
    const std::string strOurs = Tagged(kTrack, "Song");
    const std::string strTheirBlock = OtherBlock();
    const struct {
        const char* pszWhat;
        std::string strContent;
        CTrackAction action;
        ETrackOutcome eOutcome;
    } kCases[] = {
        {"tagging over another machine's block", kTrack + strTheirBlock, kTagging,
         ETrackOutcome::unopenable},
        {"a dry run", kTrack + strTheirBlock, kTaggingDryRun, ETrackOutcome::unopenable},
        // Cut at the stale length, the removal would take our block and the other machine's.
        {"removal", strOurs + strTheirBlock, kRemoval, ETrackOutcome::unopenable},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        CTempArchive archive;
        archive.MakeDir("A");
        archive.WriteFile("A/01 - Song.mp3", c.strContent);
        CMessageLog log;
        std::vector<ETrackOutcome> outcomes;
        {
            CStaleLengthFileSystem stale;
            CRecordingReport report(outcomes);
            WalkArchive(c.action, report);
        }
        EXPECT_EQ(outcomes, std::vector<ETrackOutcome>{c.eOutcome});
        EXPECT_EQ(log.m_messages, Messages{kNotFound});
        EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), c.strContent);
    }
}

TEST(FileException, DescriptionNamesCauseAndFileByItsFullPath) {
    // In the system's own separators and as UTF-8, which is how the engine names files.
    const std::u8string strPath =
        (std::filesystem::current_path() / u8"Альбом" / u8"02 - Песня.mp3").u8string();
    const std::string strFull(strPath.begin(), strPath.end());
    for (const std::string& strName : {std::string("Альбом/02 - Песня.mp3"), strFull}) {
        const std::string strText =
            DescribeFileException(CFileException(CFileException::ECause::badSeek, 0, strName));
        EXPECT_NE(strText.find("«" + strFull + "»"), std::string::npos) << strText;
        EXPECT_NE(strText.find("перейти"), std::string::npos) << strText;
    }
}
