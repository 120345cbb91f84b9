// Work done in a child process, so that a hang, a crash or a changed identity stays there; and
// the headless front end run as the separate process scripts and people start.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct SChildResult {
    bool m_bTimedOut = false;
    int m_nStatus = 0;         // as waitpid gives it
    std::string m_strOutput;   // what the child wrote to its pipe (the front end: standard error)
    std::string m_strStdout;   // the front end's standard output
    struct rusage m_usage {};  // the child's own, from wait4
};

// Runs fnBody in a forked child that writes to the descriptor it is given; the child's result
// is its exit status. A child still running after timeout is killed.
SChildResult RunInChild(const std::function<int(int fdOut)>& fnBody,
                        std::chrono::milliseconds timeout);

// A front end started by StartCli: its process and the reading ends of its two output pipes.
struct SStartedCli {
    pid_t m_pid = -1;
    int m_fdStderr = -1;
    int m_fdStdout = -1;
};

// Starts the headless front end in strDir, its standard input empty and its standard output and
// error each on a pipe (no file, so that any number of runs and of test suites go at once);
// fnSetUp runs in the child just before the program is started (limits, another standard
// output); args follow the program's name.
SStartedCli StartCli(const std::string& strDir, const std::function<void()>& fnSetUp = {},
                     const std::vector<std::string>& args = {});
// Waits for a front end started by StartCli, reading its output to the end.
SChildResult WaitCli(const SStartedCli& cli);
// Starts, then waits.
SChildResult RunCli(const std::string& strDir, const std::function<void()>& fnSetUp = {},
                    const std::vector<std::string>& args = {});

// The front end's standard error less the summary that closes it.
std::string WithoutSummary(const std::string& strOutput);

// The exit status, or -1 when the child did not exit normally.
int ExitStatus(const SChildResult& result);
