/*
 * Prints and clears the per-operation tallies held in atomic tables. Loads and stores are relaxed,
 * so a line printed while requests are still being served need not be a consistent snapshot.
 */
#include "counters.h"

#include <cstdio>
#include <string>

namespace {

// The names must follow EOp's order, one per operation before Count; the array's size is tied to
// EOp::Count.
constexpr std::array<const char*, static_cast<std::size_t>(EOp::Count)> kNames = {
    "lookup",  "forget",  "getattr",    "setattr",  "readlink", "mkdir",  "unlink",  "rmdir",
    "rename",  "open",    "create",     "read",     "write",    "flush",  "release", "fsync",
    "opendir", "readdir", "releasedir", "fsyncdir", "statfs",   "access", "flock"};

}  // namespace

void CCounters::Print(const char* pszLabel) const {
    std::string strLine = std::string("slowfs-stats ") + pszLabel;
    unsigned long nTotal = 0, nDelayed = 0;
    for (std::size_t i = 0; i < kOps; ++i) {
        const unsigned long n = m_served[i].load(std::memory_order_relaxed);
        nTotal += n;
        // Forgets count toward the total but not toward delayed.
        if (static_cast<EOp>(i) != EOp::Forget) nDelayed += n;
        if (n != 0) strLine += std::string(" ") + kNames[i] + "=" + std::to_string(n);
    }
    const unsigned long nCached = m_nCached.load(std::memory_order_relaxed);
    // Forgets are one-way and answers from the client's cache never travel: neither waits.
    strLine += " total=" + std::to_string(nTotal) +
               " delayed=" + std::to_string(nDelayed - nCached) +
               " cached=" + std::to_string(nCached);
    for (std::size_t i = 0; i < kOps; ++i) {
        const unsigned long n = m_failed[i].load(std::memory_order_relaxed);
        // Failed requests are listed only as err_ entries, after the totals.
        if (n != 0) strLine += std::string(" err_") + kNames[i] + "=" + std::to_string(n);
    }
    strLine += '\n';
    std::fputs(strLine.c_str(), stderr);
    std::fflush(stderr);
}

void CCounters::Reset() noexcept {
    for (std::size_t i = 0; i < kOps; ++i) {
        m_served[i].store(0, std::memory_order_relaxed);
        m_failed[i].store(0, std::memory_order_relaxed);
    }
    m_nCached.store(0, std::memory_order_relaxed);
}
