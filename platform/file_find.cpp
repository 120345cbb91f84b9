/*
 * Wraps one CDirSearch from FileSystem(). FindFile starts the search and FindNextFile steps
 * through it. The entry queries answer only while m_bCurrent records a successful step, so before
 * the first step, or after the last, names come back empty.
 */
#include "file_find.h"

bool CFileFind::FindFile(const std::string& strDir, const std::string& strPattern, EReach eReach) {
    Close();
    m_bCurrent = false;
    m_nError = 0;
    m_pSearch = FileSystem().FindFiles(strDir, strPattern, eReach, &m_nError);
    // A search that failed without a word from the system has still failed.
    if (m_pSearch == nullptr && m_nError == 0) m_nError = -1;
    return m_pSearch != nullptr;
}

bool CFileFind::FindNextFile() noexcept {
    m_bCurrent = m_pSearch && m_pSearch->FindNextFile();
    // At the end of the listing the search reports 0, so Failed() stays false unless reading broke
    // off.
    if (!m_bCurrent && m_pSearch) m_nError = m_pSearch->GetError();
    return m_bCurrent;
}

const std::string& CFileFind::GetFileName() const noexcept {
    static const std::string kNone;
    return m_bCurrent ? m_pSearch->GetFileName() : kNone;
}

bool CFileFind::IsDirectory() noexcept { return m_bCurrent && m_pSearch->IsDirectory(); }

bool CFileFind::IsDots() noexcept {
    const std::string& strName = GetFileName();
    return (strName == "." || strName == "..") && IsDirectory();
}
