// How many requests of each kind slowfs has served, for the benchmark to read back.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

enum class EOp : std::size_t {
    Lookup,
    Forget,
    Getattr,
    Setattr,
    Readlink,
    Mkdir,
    Unlink,
    Rmdir,
    Rename,
    Open,
    Create,
    Read,
    Write,
    Flush,
    Release,
    Fsync,
    Opendir,
    Readdir,
    Releasedir,
    Fsyncdir,
    Statfs,
    Access,
    Flock,
    Count
};

class CCounters {
public:
    void Served(EOp op) noexcept { Add(m_served, op); }
    void Failed(EOp op) noexcept { Add(m_failed, op); }
    // A request answered from the share client's own cache, without a round trip.
    void Cached() noexcept { m_nCached.fetch_add(1, std::memory_order_relaxed); }
    // One line on standard error: "slowfs-stats LABEL name=N ... total=N delayed=N cached=N",
    // then err_name=N for requests answered with an error.
    void Print(const char* pszLabel) const;
    void Reset() noexcept;

private:
    static constexpr std::size_t kOps = static_cast<std::size_t>(EOp::Count);
    using Table = std::array<std::atomic<unsigned long>, kOps>;

    static void Add(Table& table, EOp op) noexcept {
        table[static_cast<std::size_t>(op)].fetch_add(1, std::memory_order_relaxed);
    }

    Table m_served{};
    Table m_failed{};
    std::atomic<unsigned long> m_nCached{0};
};
