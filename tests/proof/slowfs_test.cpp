// slowfs's modes that play a share client with caches and inode numbers of its own: what later
// tests of the run stand on, checked against what sshfs answers in the same steps.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../bench/slowfs/fd.h"
#include "../../bench/slowfs/slowfs_mount.h"
#include "../support/archive.h"

namespace {

constexpr off_t kLength = 1000;
constexpr off_t kAppended = 128;

// The mount, or null and why not.
std::unique_ptr<CSlowfsMount> Mount(const std::string& strSource, const SSlowShare& share,
                                    std::string& strWhyNot) {
    try {
        return std::make_unique<CSlowfsMount>(strSource, share);
    } catch (const std::runtime_error& e) {
        strWhyNot = e.what();
        return nullptr;
    }
}

off_t Fstat(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

off_t ForcedStatx(int fd) {
    struct statx stx {};
    return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &stx) == 0
               ? static_cast<off_t>(stx.stx_size)
               : -1;
}

ssize_t ReadPastOldEnd(int fd) {
    char buffer[kAppended];
    return ::pread(fd, buffer, sizeof buffer, kLength);
}

// Every entry of the folder, each stat'ed as ls -l does; gives their d_ino.
std::vector<ino_t> List(const std::string& strDir) {
    std::vector<ino_t> inodes;
    DIR* pDir = ::opendir(strDir.c_str());
    if (pDir == nullptr) return inodes;
    while (const dirent* pEntry = ::readdir(pDir)) {
        struct stat st {};
        ::fstatat(::dirfd(pDir), pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW);
        inodes.push_back(pEntry->d_ino);
    }
    ::closedir(pDir);
    return inodes;
}

TEST(Slowfs, WithAnAttributeCacheAFileLengthenedOnTheServerKeepsItsOldLength) {
    const CTempArchive backing;
    backing.WriteFile("t.mp3", TrackBytes(kLength));
    std::string strWhyNot;
    const auto pMount = Mount(backing.Root(), SSlowShare{0, false, 20, false}, strWhyNot);
    if (!pMount) GTEST_SKIP() << "slowfs cannot be mounted here: " << strWhyNot;
    const std::string strPath = pMount->Point() + "/t.mp3";
    List(pMount->Point());
    const CFd fdBefore(::open(strPath.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fdBefore.Get(), 0);
    {
        // Another client of the server lengthens the file.
        const CFd fdOther(
            ::open((backing.Root() + "/t.mp3").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        ASSERT_EQ(::write(fdOther.Get(), TrackBytes(kAppended).data(), kAppended), kAppended);
    }

    struct stat st {};
    ASSERT_EQ(::stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kLength);
    EXPECT_EQ(Fstat(fdBefore.Get()), kLength);
    EXPECT_EQ(ForcedStatx(fdBefore.Get()), kLength)
        << "asked of the client, which answers from its cache";
    EXPECT_EQ(ReadPastOldEnd(fdBefore.Get()), 0)
        << "reads end where the kernel believes the file ends";

    // An open refreshes the client's cache, but the kernel keeps what the look-up said for 1 s.
    const CFd fdAfter(::open(strPath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(fdAfter.Get(), 0);
    EXPECT_EQ(Fstat(fdAfter.Get()), kLength);
    EXPECT_EQ(ReadPastOldEnd(fdAfter.Get()), 0);
    EXPECT_EQ(ForcedStatx(fdAfter.Get()), kLength + kAppended);
    EXPECT_EQ(ReadPastOldEnd(fdAfter.Get()), kAppended);
    EXPECT_GT(pMount->Counters()["cached"], 0U);
}

TEST(Slowfs, WithUnknownInodeNumbersEachNameGetsOneMadeUp) {
    const CTempArchive backing;
    backing.MakeDir("al");
    backing.WriteFile("al/a.mp3", TrackBytes(kLength));
    ASSERT_EQ(
        ::link((backing.Root() + "/al/a.mp3").c_str(), (backing.Root() + "/al/c.mp3").c_str()), 0);
    std::string strWhyNot;
    const auto pMount = Mount(backing.Root(), SSlowShare{0, false, -1, true}, strWhyNot);
    if (!pMount) GTEST_SKIP() << "slowfs cannot be mounted here: " << strWhyNot;
    // Numbered in the order the names are first looked up; a hard link is a file of its own.
    ino_t nExpected = 1;
    for (const char* pszName : {"", "/al", "/al/c.mp3", "/al/a.mp3"}) {
        struct stat st {};
        ASSERT_EQ(::stat((pMount->Point() + pszName).c_str(), &st), 0) << pszName;
        EXPECT_EQ(st.st_ino, nExpected++) << pszName;
    }
    const std::vector<ino_t> inodes = List(pMount->Point() + "/al");
    EXPECT_EQ(inodes, std::vector<ino_t>(4, 4294967295U)) << ". and .. too";
}

}  // namespace
