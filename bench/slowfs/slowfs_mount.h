// A folder served through slowfs, the project's slow file system, which waits one round trip in
// every request it answers, as a network share does.
#pragma once

#include <map>
#include <string>

#include "fuse_server.h"

// How the share behaves; what slowfs's options of the same names do.
struct SSlowShare {
    long m_nDelayMicros = 0;       // --delay: one round trip
    bool m_bForwardLocks = false;  // --flock: each flock one more round trip, on the server
    int m_nAttrCacheSeconds = -1;  // --attr-cache=SECONDS where 0 or more
    bool m_bUnknownIno = false;    // --unknown-ino
};

class CSlowfsMount {
public:
    // Mounts strSource on a fresh temporary folder. Where FUSE cannot be mounted here, throws
    // std::runtime_error saying why in one line.
    CSlowfsMount(const std::string& strSource, const SSlowShare& share);
    CSlowfsMount(const std::string& strSource, long nDelayMicros, bool bForwardLocks)
        : CSlowfsMount(strSource, SSlowShare{nDelayMicros, bForwardLocks}) {}
    CSlowfsMount(const CSlowfsMount&) = delete;
    CSlowfsMount& operator=(const CSlowfsMount&) = delete;
    // Unmounts (lazily where something still uses it) and ends slowfs, whatever state it is in.
    ~CSlowfsMount() = default;

    const std::string& Point() const noexcept { return m_server.Point(); }

    // The requests served since the mount or the last reset, by slowfs's names for them ("lookup",
    // "open", ..., "total", "delayed", "cached"); throws if slowfs does not answer.
    std::map<std::string, unsigned long> Counters() const;
    void ResetCounters() const;

private:
    // Signals slowfs and waits for the line that begins with strAnswer on its standard error.
    std::string Ask(int nSignal, const std::string& strAnswer) const;

    CFuseServer m_server;
};
