// A FUSE file system run as our child in the foreground, mounted on a fresh temporary folder:
// how the benchmark and the tests bring up their shares (slowfs, sshfs) and take them down.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct SFuseLaunch {
    std::string m_strName;            // what it is called in a reason it could not mount
    std::vector<std::string> m_args;  // the program and its arguments; the mount point comes last
    std::vector<std::string> m_env;   // "NAME=VALUE" added to our environment for it
    rlim_t m_nOpenFiles = 0;  // its limit of open files raised to this, or as near as allowed
};

class CFuseServer {
public:
    // Starts the program and waits until its mount is there. Where FUSE cannot be mounted here,
    // throws std::runtime_error saying why in one line.
    explicit CFuseServer(const SFuseLaunch& launch);
    CFuseServer(const CFuseServer&) = delete;
    CFuseServer& operator=(const CFuseServer&) = delete;
    // Unmounts (lazily where something still uses it) and ends the program, whatever state it
    // is in.
    ~CFuseServer();

    const std::string& Point() const noexcept { return m_strPoint; }
    pid_t Pid() const noexcept { return m_pid; }
    // All the program has written on its standard error so far.
    std::string Messages() const;

private:
    std::string m_strPoint;
    pid_t m_pid = -1;
    int m_fdLog = -1;  // its standard error, a memory file
};
