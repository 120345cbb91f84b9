// Many tracks in flight, finishing in any order: the user sees what a run one track at a time
// shows, and every file ends as it would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/file_exception.h"
#include "../../tagger/tag_removal.h"
#include "../../tagger/tagging.h"
#include "../support/archive.h"
#include "../support/forwarding_file_system.h"
#include "proof_support.h"

namespace {

// Every operation waits a random while first, so that operations in flight overtake each other;
// the write to one chosen track fails as a file-size limit would make it.
class CJitteryFileSystem final : public CForwardingFileSystem {
public:
    CJitteryFileSystem(std::size_t nConcurrency, std::string strFailingWrite, unsigned nSeed)
        : m_nConcurrency(nConcurrency),
          m_strFailingWrite(std::move(strFailingWrite)),
          m_random(nSeed) {}

    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        Jitter();
        const SysError nError =
            CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
        if (nError == 0) {
            const std::lock_guard lock(m_mutex);
            m_paths[pOpened->hFile] = strPath;
        }
        return nError;
    }
    SysError ReadAt(NativeHandle hFile, std::uint64_t nPosition, void* pBuffer, std::size_t nCount,
                    std::size_t* pnRead) noexcept override {
        Jitter();
        return CForwardingFileSystem::ReadAt(hFile, nPosition, pBuffer, nCount, pnRead);
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        Jitter();
        if (PathOf(hFile) == m_strFailingWrite) {
            *pnWritten = 0;
            return EFBIG;
        }
        return CForwardingFileSystem::WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
    }
    SysError SetLength(NativeHandle hFile, std::uint64_t nLength) noexcept override {
        Jitter();
        return CForwardingFileSystem::SetLength(hFile, nLength);
    }
    SysError Close(NativeHandle hFile) noexcept override {
        Jitter();
        return CForwardingFileSystem::Close(hFile);
    }
    std::unique_ptr<CDirSearch> FindFiles(const std::string& strDir, const std::string& strPattern,
                                          SysError* pError) override {
        Jitter();
        return CForwardingFileSystem::FindFiles(strDir, strPattern, pError);
    }
    std::size_t Concurrency() const noexcept override { return m_nConcurrency; }

private:
    void Jitter() {
        int nMicroseconds = 0;
        {
            const std::lock_guard lock(m_mutex);
            nMicroseconds = std::uniform_int_distribution<int>(0, 1500)(m_random);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(nMicroseconds));
    }
    std::string PathOf(NativeHandle hFile) {
        const std::lock_guard lock(m_mutex);
        return m_paths[hFile];
    }

    const std::size_t m_nConcurrency;
    const std::string m_strFailingWrite;
    std::mutex m_mutex;
    std::mt19937 m_random;
    std::map<NativeHandle, std::string> m_paths;
};

struct SOutcome {
    std::vector<std::string> m_messages;
    std::optional<std::string> m_strEndedAt;  // the file named by the exception that ended it
    bool m_bTagsPresent = false;
    std::map<std::string, SEntry> m_tree;
};

// Three albums of tagged, untagged and unopenable tracks; with bShort, a track shorter than a
// block in the middle of the second.
void MakeMixedArchive(const CTempArchive& archive, bool bShort) {
    for (const char* pszAlbum : {"A", "B", "C"}) {
        archive.MakeDir(pszAlbum);
        for (int i = 0; i < 12; ++i) {
            const std::string strPath = std::string(pszAlbum) + "/" + std::to_string(10 + i) +
                                        " - Song " + std::to_string(i) + ".mp3";
            if (i % 5 == 3)
                archive.MakeDir(strPath);  // cannot be opened
            else if (i % 4 == 1)
                archive.WriteFile(strPath, Tagged(TrackBytes(300 + i), "Old"));
            else
                archive.WriteFile(strPath, TrackBytes(200 + i));
        }
    }
    if (bShort) archive.WriteFile("B/15x - Short.mp3", TrackBytes(60));
}

// A tagging run, or with bRemove a removal over the archive as a run left it (the short track
// put in afterwards).
SOutcome RunArchive(bool bShort, std::size_t nConcurrency, const std::string& strFailingWrite,
                    unsigned nSeed, bool bRemove = false) {
    CTempArchive archive;
    MakeMixedArchive(archive, bShort && !bRemove);
    if (bRemove) {
        const CMessageLog quiet;
        TagArchive();
        if (bShort) archive.WriteFile("B/15x - Short.mp3", TrackBytes(60));
    }
    SOutcome outcome;
    CMessageLog log;
    {
        CJitteryFileSystem jittery(nConcurrency, strFailingWrite, nSeed);
        try {
            if (bRemove) {
                CRunReport report;
                WalkArchive(RemoveTag, report);
            } else {
                TagArchive();
            }
        } catch (const CFileException& e) {
            outcome.m_strEndedAt = e.m_strFileName;
        }
    }
    outcome.m_messages = log.m_messages;
    outcome.m_bTagsPresent = g_bTagsPresent;
    outcome.m_tree = SnapshotTree(archive.Root());
    return outcome;
}

TEST(ManyInFlight, TheUserSeesWhatOneAtATimeShowsAndEveryFileEndsAsItWould) {
    const struct {
        const char* pszName;
        bool bShort;
        const char* pszFailingWrite;
        bool bRemove = false;
    } kCases[] = {
        {"mixed", false, ""},
        {"short track mid-album", true, ""},
        {"failing write mid-album", false, "B/16 - Song 6.mp3"},
        {"removal", false, "", true},
        // Blocks taken off tracks after the short one are put back.
        {"removal with a short track mid-album", true, "", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        const SOutcome reference = RunArchive(c.bShort, 1, c.pszFailingWrite, 1, c.bRemove);
        EXPECT_EQ(reference.m_strEndedAt.has_value(), c.bShort || *c.pszFailingWrite);
        for (unsigned nSeed = 2; nSeed < 6; ++nSeed) {
            const SOutcome run = RunArchive(c.bShort, 16, c.pszFailingWrite, nSeed, c.bRemove);
            EXPECT_EQ(run.m_messages, reference.m_messages);
            EXPECT_EQ(run.m_strEndedAt, reference.m_strEndedAt);
            EXPECT_EQ(run.m_bTagsPresent, reference.m_bTagsPresent);
            EXPECT_EQ(run.m_tree, reference.m_tree);
        }
    }
}

}  // namespace

namespace {

// Two album folders that lead to one folder (a link to an album): each track is reached twice,
// at once; the second reach waits for the first instead of taking our own lock for another
// program's, so no track is reported as unopenable and none gets two blocks.
TEST(ManyInFlight, OneFileReachedTwiceAtOnceIsNoStranger) {
    for (unsigned nSeed = 2; nSeed < 8; ++nSeed) {
        CTempArchive archive;
        archive.MakeDir("A");
        for (int i = 0; i < 8; ++i)
            archive.WriteFile("A/1" + std::to_string(i) + " - Song.mp3", TrackBytes(200 + i));
        ASSERT_EQ(::symlink("A", (archive.Root() + "/Link").c_str()), 0);
        CMessageLog log;
        {
            CJitteryFileSystem jittery(16, "", nSeed);
            TagArchive();
        }
        EXPECT_EQ(log.m_messages, Messages{kWritten});
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(archive.ReadFile("A/1" + std::to_string(i) + " - Song.mp3"),
                      Tagged(TrackBytes(200 + i), "Song"));
    }
}

}  // namespace
