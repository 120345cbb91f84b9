/*
 * Keeps stat results by path under one mutex, each valid until its timeout, and drops the entries
 * that a change makes stale. A generation counter, bumped by every write, lets Put discard results
 * fetched before a write finished; callers read Generation before asking the server and hand that
 * value back to Put.
 */
#include "attr_cache.h"

std::uint64_t CAttrCache::Generation() const {
    const std::lock_guard lock(m_mutex);
    return m_nGeneration;
}

bool CAttrCache::Get(const std::string& strPath, struct stat& st) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(strPath);
    if (it == m_entries.end()) return false;
    // An expired entry is erased when it is found, so the caller sees a miss and asks the server
    // again.
    if (Clock::now() >= it->second.m_until) {
        m_entries.erase(it);
        return false;
    }
    st = it->second.m_st;
    return true;
}

void CAttrCache::Put(const std::string& strPath, const struct stat& st, std::uint64_t nGeneration) {
    const std::lock_guard lock(m_mutex);
    // A write happened after the caller took nGeneration, so the result may be from before it.
    if (nGeneration != m_nGeneration) return;
    const auto now = Clock::now();
    // Now and then, whatever has expired goes, so that a long mount stays small.
    if (m_entries.size() >= 10000)
        std::erase_if(m_entries, [now](const auto& entry) { return now >= entry.second.m_until; });
    m_entries[strPath] = SEntry{st, now + m_timeout};
}

void CAttrCache::Drop(const std::string& strPath) {
    const std::lock_guard lock(m_mutex);
    DropLocked(strPath);
}

void CAttrCache::DropWithFolder(const std::string& strPath) {
    const std::lock_guard lock(m_mutex);
    DropLocked(strPath);
    DropFolderLocked(strPath);
}

void CAttrCache::Written(const std::string& strPath) {
    const std::lock_guard lock(m_mutex);
    DropLocked(strPath);
    ++m_nGeneration;
}

void CAttrCache::Renamed(const std::string& strFrom, const std::string& strTo) {
    const std::lock_guard lock(m_mutex);
    const std::string strBelow = strFrom + "/";
    // Every entry below the old folder is dropped, since those paths no longer name the same
    // files.
    std::erase_if(m_entries, [&](const auto& entry) { return entry.first.starts_with(strBelow); });
    for (const std::string* pPath : {&strFrom, &strTo}) {
        DropLocked(*pPath);
        DropFolderLocked(*pPath);
    }
}

void CAttrCache::DropLocked(const std::string& strPath) { m_entries.erase(strPath); }

void CAttrCache::DropFolderLocked(const std::string& strPath) {
    const std::size_t nSlash = strPath.rfind('/');
    // Drops the parent folder's entry: "/a/b" drops "/a" and "/a" drops "/"; a path with no slash
    // drops nothing.
    if (nSlash != std::string::npos) m_entries.erase(nSlash == 0 ? "/" : strPath.substr(0, nSlash));
}
