// Any file content: the tag check answers from the last 128 bytes, or raises for a short file,
// and a block appended to an untagged file is found by the next check.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../../platform/file.h"
#include "../../platform/file_exception.h"
#include "../../tagger/id3v1.h"
#include "../../tagger/tagging.h"

namespace {

// The temporary folder made once by LLVMFuzzerInitialize, and the one track path in it that every
// input is written to and checked at.
std::string g_strDir;
std::string g_strPath;

// Aborting makes the fuzzer record the current input as a crash; used for setup failures and for
// every property alike.
void Require(bool bHolds) {
    if (!bHolds) std::abort();
}

// O_TRUNC matters: without it, bytes of a longer earlier input would stay past the new end and
// change what the check sees.
void WriteWhole(std::string_view strBytes) {
    const int fd = ::open(g_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Require(fd >= 0);
    Require(::write(fd, strBytes.data(), strBytes.size()) == static_cast<ssize_t>(strBytes.size()));
    ::close(fd);
}

std::string ReadWhole() {
    std::string strBytes;
    const int fd = ::open(g_strPath.c_str(), O_RDONLY);
    Require(fd >= 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        strBytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return strBytes;
}

}  // namespace

// Runs once before any input; the atexit handler removes the track and its folder when the fuzzing
// process ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system where there is one: the target rewrites its file every run.
    std::string strTemplate = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    strTemplate += "/zt-fuzz-XXXXXX";
    char* szDir = strTemplate.data();
    Require(::mkdtemp(szDir) != nullptr);
    g_strDir = szDir;
    g_strPath = g_strDir + "/01 - Track.mp3";
    std::atexit([] {
        ::unlink(g_strPath.c_str());
        ::rmdir(g_strDir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string_view strBytes(reinterpret_cast<const char*>(pData), nSize);
    WriteWhole(strBytes);

    CFile file;
    Require(file.Open(g_strPath, CFile::EMode::read));
    std::uint64_t nLength = 0;
    bool bTagged = false;
    try {
        const ETrackEnd eEnd = HasTag(file, nLength);
        // grown is never an acceptable answer for this input.
        Require(eEnd != ETrackEnd::grown);
        bTagged = eEnd == ETrackEnd::tagged;
    } catch (const CFileException& e) {
        // Only a file shorter than one block may raise, and only for a bad seek; every other
        // exception escapes and crashes the run.
        Require(nSize < kTagBlockSize && e.m_eCause == CFileException::ECause::badSeek);
        return 0;
    }
    Require(nSize >= kTagBlockSize && nLength == nSize);
    Require(bTagged == (strBytes.substr(nSize - kTagBlockSize, 3) == kTagMagic));
    file.Close();
    // Appending is exercised only on untagged content; tagged input ends here.
    if (bTagged) return 0;

    const std::string strSong = SongTitle(strBytes.substr(0, 40));
    // The length must still be the one the check reported, since AppendTag is given that length.
    Require(file.Open(g_strPath, CFile::EMode::write) && file.GetLength() == nLength);
    AppendTag(file, nLength, strSong);
    Require(!file.IsOpen());
    const TagBlock block = MakeTagBlock(strSong);
    // The file must be the input unchanged with exactly MakeTagBlock's bytes after it.
    Require(ReadWhole() == std::string(strBytes) + std::string(block.data(), block.size()));
    Require(file.Open(g_strPath, CFile::EMode::read) && HasTag(file, nLength) == ETrackEnd::tagged);
    return 0;
}
