// A folder served through latfs, the slow file system that waits one round trip in every
// request it answers, as a network share that caches nothing does.
#pragma once

#include <sys/types.h>

#include <string>

class CLatfsMount {
public:
    // Mounts strSource on a fresh temporary folder, every request delayed by nDelayMicros;
    // with bForwardLocks each flock is one more round trip, as on a share that forwards locks.
    // Where FUSE cannot be mounted here, throws std::runtime_error saying why in one line.
    CLatfsMount(const std::string& strSource, long nDelayMicros, bool bForwardLocks);
    CLatfsMount(const CLatfsMount&) = delete;
    CLatfsMount& operator=(const CLatfsMount&) = delete;
    // Unmounts (lazily where something still uses it) and ends latfs, whatever state it is in.
    ~CLatfsMount();

    const std::string& Point() const noexcept { return m_strPoint; }

private:
    std::string m_strPoint;
    pid_t m_pid = -1;
};
