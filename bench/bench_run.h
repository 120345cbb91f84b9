// Timing one run: a front-end binary in a folder, or the plain loop there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SSample {
    double m_dSeconds = 0;
    long m_nMaxRssKiB = 0;
    int m_nExitStatus = 0;       // -1 when the program did not exit normally
    std::string m_strLastWords;  // the end of what a program wrote on its standard error
};

// One run of the front end at strProgram in strDir, with no descriptor of ours; its messages are
// kept aside, the last of them given. With nOpenFiles
// the run's limit of open files is that low (which is also how many tracks it keeps in flight).
SSample RunProgram(const std::string& strProgram, const std::string& strDir,
                   std::size_t nOpenFiles = 0);
// One run of the front end under test; throws unless it reports tags in place.
SSample RunFrontEnd(const std::string& strDir, std::size_t nOpenFiles = 0);
// One pass of the plain loop in strDir on nThreads threads.
SSample RunPlainLoop(const std::string& strDir, std::size_t nThreads = 1);

double Median(std::vector<double> values);
// Throws what when bHolds is false: the benchmark ends rather than show a figure of a wrong run.
void Require(bool bHolds, const std::string& strWhat);
