// A directory search; the search ends when the object goes.
#pragma once

#include <memory>
#include <string>

#include "file_system.h"

class CFileFind {
public:
    // Starts the search of strDir for names matching strPattern, as far as eReach lets a link
    // lead; false when it cannot start.
    bool FindFile(const std::string& strDir, const std::string& strPattern,
                  EReach eReach = EReach::anywhere);
    // Why the search could not start or broke off; 0 where it did neither.
    SysError GetError() const noexcept { return m_nError; }
    // Makes the next entry current; false when there is none (or no search).
    bool FindNextFile() noexcept;
    const std::string& GetFileName() const noexcept;
    bool IsDirectory() noexcept;
    // "." and "..", which are never albums.
    bool IsDots() noexcept;
    // Whether the search could not start or its listing broke off before the end.
    bool Failed() const noexcept { return m_nError != 0; }
    void Close() noexcept { m_pSearch.reset(); }
    // The current entry's identity; unknown where the system does not tell it.
    SFileKey GetFileKey() noexcept { return m_bCurrent ? m_pSearch->GetFileKey() : SFileKey{}; }
    // The searched folder's identity; unknown where there is no search, or the system does not
    // tell it.
    SFileKey FolderKey() noexcept { return m_pSearch ? m_pSearch->FolderKey() : SFileKey{}; }
    // The searched folder, open while the search lives; kNoHandle where there is none.
    NativeHandle FolderHandle() const noexcept {
        return m_pSearch ? m_pSearch->FolderHandle() : kNoHandle;
    }

private:
    std::unique_ptr<CDirSearch> m_pSearch;
    bool m_bCurrent = false;
    SysError m_nError = 0;
};
