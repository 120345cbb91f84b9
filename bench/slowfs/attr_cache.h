// The share client's own attribute cache, by path, as a client that keeps what the server last
// said of each file for a while: filled by look-ups, listings, getattr and every open (which asks
// the server afresh beside the open itself), emptied for a path by what we change through it.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CAttrCache {
public:
    explicit CAttrCache(std::chrono::seconds timeout) : m_timeout(timeout) {}

    // Taken before asking the server: attributes asked for while we wrote are not kept, since
    // they may be from before the write.
    std::uint64_t Generation() const;
    // What the cache holds for the path, while it is fresh.
    bool Get(const std::string& strPath, struct stat& st);
    void Put(const std::string& strPath, const struct stat& st, std::uint64_t nGeneration);
    void Drop(const std::string& strPath);
    // The path and its folder (whose entries changed).
    void DropWithFolder(const std::string& strPath);
    // After a write through us.
    void Written(const std::string& strPath);
    void Renamed(const std::string& strFrom, const std::string& strTo);

private:
    using Clock = std::chrono::steady_clock;
    struct SEntry {
        struct stat m_st;
        Clock::time_point m_until;
    };
    void DropLocked(const std::string& strPath);
    void DropFolderLocked(const std::string& strPath);

    std::chrono::seconds m_timeout;
    mutable std::mutex m_mutex;
    std::uint64_t m_nGeneration = 0;
    std::unordered_map<std::string, SEntry> m_entries;
};
