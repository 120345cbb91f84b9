// A file object: one open track file at a time, closed when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_system.h"

class CFile {
public:
    enum class EMode {
        read,
        write,
        // Read, and write too where the file may be written (IsWritable).
        update,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile();

    // Opens an existing regular file, never creating or truncating it, with no sharing; through
    // hFolder, the open folder that holds it, where given. Failure is reported by the result,
    // never raised.
    bool Open(const std::string& strPath, EMode eMode, NativeHandle hFolder = kNoHandle);
    // Why the latest Open failed; 0 after one that succeeded.
    SysError GetOpenError() const noexcept { return m_nOpenError; }

    // The length measured when the file was opened, kept current by this object's own writes.
    std::uint64_t GetLength() const noexcept { return m_nLength; }
    // Counted from the beginning; a target before the start is a bad seek.
    void Seek(std::int64_t nOffset);
    // Gives the count read, smaller than asked only at the end of the file.
    std::size_t Read(void* pBuffer, std::size_t nCount);
    // Storing fewer bytes than asked is a failure (disk full).
    void Write(const void* pBuffer, std::size_t nCount);
    void SetLength(std::uint64_t nLength);
    // Raises when the system reports an error on release; the file is released either way.
    void Close();
    // Releases the file, ignoring any error.
    void Abort() noexcept;

    bool IsOpen() const noexcept { return m_hFile != kNoHandle; }
    bool IsWritable() const noexcept { return m_bWritable; }
    // How many names (hard links) the file has on its file system.
    std::uint32_t GetLinkCount() const noexcept { return m_nLinks; }
    const std::string& GetFilePath() const noexcept { return m_strPath; }
    // The open folder the file was reached through, kNoHandle for the current directory.
    NativeHandle GetFolder() const noexcept { return m_hFolder; }

private:
    [[noreturn]] void Raise(SysError nError, CFileException::ECause eIfNone) const;

    NativeHandle m_hFile = kNoHandle;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nPosition = 0;
    bool m_bWritable = false;
    std::uint32_t m_nLinks = 1;
    NativeHandle m_hFolder = kNoHandle;
    std::string m_strPath;
    SysError m_nOpenError = 0;
};
