// What the SFTP relay counts, in a file it shares with the benchmark: the benchmark makes the
// file and reads it around each run, the relay adds to it as messages pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct SRelayCounters {
    std::atomic<std::uint64_t> m_nRequests;       // requests sshfs sent
    std::atomic<std::uint64_t> m_nAnswered;       // of them answered
    std::atomic<std::uint64_t> m_nNanosInFlight;  // the answered ones' time in flight, summed
};

// The counters' file mapped. Counters() is null where the file could not be mapped.
class CRelayCountersFile {
public:
    // bCreate: makes the file (zeroed) where it is missing, as the benchmark does.
    CRelayCountersFile(const std::string& strPath, bool bCreate);
    CRelayCountersFile(const CRelayCountersFile&) = delete;
    CRelayCountersFile& operator=(const CRelayCountersFile&) = delete;
    ~CRelayCountersFile();

    SRelayCounters* Counters() const noexcept { return m_pCounters; }

private:
    SRelayCounters* m_pCounters = nullptr;
};
