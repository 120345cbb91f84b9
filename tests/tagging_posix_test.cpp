// What only a POSIX system can show: users without rights, FIFOs, devices, links, locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "../tagger/tagging.h"
#include "support/archive.h"
#include "support/forwarding_file_system.h"

namespace {

const std::string kTrack = TrackBytes(1000);
constexpr uid_t kNobody = 65534;

// In a child process, as a user without rights to the files: the run's messages must be these.
void ExpectMessagesAsUnprivileged(const CTempArchive& archive, const Messages& expected) {
    ::chmod(archive.Root().c_str(), 0755);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                std::_Exit(3);
            CMessageLog log;
            TagArchive();
            std::_Exit(log.m_messages == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// Opening a device may act on it (a tape rewinds, a serial line raises DTR), a FIFO may wait for
// a writer: what is no regular file is looked at through a path handle and never opened. Any
// opening of them shows as an event of the file system's own watch.
TEST(AlbumPass, DevicesFifosAndSocketsNamedLikeTracksAreNeverOpened) {
    CTempArchive archive;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    ASSERT_EQ(::mkfifo((archive.Root() + "/A/02 - Fifo.mp3").c_str(), 0666), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string strSocket = archive.Root() + "/A/03 - Socket.mp3";
    ASSERT_LT(strSocket.size(), sizeof address.sun_path);
    strSocket.copy(address.sun_path, strSocket.size());
    const int fdSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int nBound = ::bind(fdSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(fdSocket);  // the socket file stays
    ASSERT_EQ(nBound, 0);
    std::vector<std::string> special = {"A/02 - Fifo.mp3", "A/03 - Socket.mp3"};
    // The null device's numbers: harmless should it be opened, and the opening still shows.
    if (::mknod((archive.Root() + "/A/04 - Tape.mp3").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        special.emplace_back("A/04 - Tape.mp3");
    const int fdWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fdWatch, 0);
    for (const std::string& strPath : special)
        ASSERT_GE(::inotify_add_watch(fdWatch, (archive.Root() + "/" + strPath).c_str(), IN_OPEN),
                  0)
            << strPath;
    CMessageLog log;
    TagArchive();
    char events[4096];
    const ssize_t nEvents = ::read(fdWatch, events, sizeof events);
    ::close(fdWatch);
    EXPECT_LT(nEvents, 0) << "something named like a track that is no file was opened";
    Messages expected(special.size(), kNotFound);
    expected.push_back(kWritten);
    EXPECT_EQ(log.m_messages, expected);
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), Tagged(kTrack, "Song"));
}

TEST(AlbumPass, AReadOnlyTaggedTrackCountsAsTagged) {
    CTempArchive archive;
    archive.MakeDir("A");
    ::chmod("A", 0755);
    archive.WriteFile("A/01 - Song.mp3", Tagged(kTrack, "Song"));
    ::chmod("A/01 - Song.mp3", 0444);
    ExpectMessagesAsUnprivileged(archive, {kWritten});
}

// An album folder that is a link leads the run out of the archive folder only where links are
// to be followed (the headless front end's -L); the window's run refuses it, once, aloud.
TEST(TagArchive, AnAlbumLinkThatLeadsOutIsRefusedUnlessLinksAreFollowed) {
    std::string strElsewhere =
        (std::filesystem::temp_directory_path() / "zt-elsewhere-XXXXXX").string();
    ASSERT_NE(::mkdtemp(strElsewhere.data()), nullptr);
    {
        CTempArchive archive;
        CMessageLog log;
        archive.WriteFile(
            "../" + std::filesystem::path(strElsewhere).filename().string() + "/01 - Song.mp3",
            kTrack);
        std::filesystem::create_directory_symlink(strElsewhere, "Linked album");
        TagArchive();
        EXPECT_EQ(archive.ReadFile("Linked album/01 - Song.mp3"), kTrack);
        EXPECT_EQ(log.m_messages, (Messages{kNotFound, kFailed}));
        CRunReport report;
        WalkArchive(kTagging, report, EReach::anywhere);
        EXPECT_EQ(archive.ReadFile("Linked album/01 - Song.mp3"), Tagged(kTrack, "Song"));
    }
    std::filesystem::remove_all(strElsewhere);
}

namespace {

// Another opener tries to take each track just as its block is written, and counts openings.
class CLockProbe final : public CForwardingFileSystem {
public:
    SysError OpenExisting(NativeHandle hFolder, const std::string& strPath, EAccess eAccess,
                          SOpenedFile* pOpened) noexcept override {
        ++m_nOpenings;
        const SysError nError =
            CForwardingFileSystem::OpenExisting(hFolder, strPath, eAccess, pOpened);
        if (nError == 0) m_strPath = strPath;
        return nError;
    }
    SysError WriteAt(NativeHandle hFile, std::uint64_t nPosition, const void* pBuffer,
                     std::size_t nCount, std::size_t* pnWritten) noexcept override {
        const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
        m_bOthersKeptOut = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) ::close(fd);
        return CForwardingFileSystem::WriteAt(hFile, nPosition, pBuffer, nCount, pnWritten);
    }

    int m_nOpenings = 0;
    bool m_bOthersKeptOut = false;
    std::string m_strPath;
};

}  // namespace

TEST(AlbumPass, ATrackIsHeldFromItsCheckToItsWrite) {
    CTempArchive archive;
    CMessageLog log;
    archive.MakeDir("A");
    archive.WriteFile("A/01 - Song.mp3", kTrack);
    CLockProbe probe;
    TagArchive();
    EXPECT_EQ(probe.m_nOpenings, 1);
    EXPECT_TRUE(probe.m_bOthersKeptOut);
    EXPECT_EQ(archive.ReadFile("A/01 - Song.mp3"), Tagged(kTrack, "Song"));
    EXPECT_EQ(log.m_messages, (Messages{kWritten}));
}
