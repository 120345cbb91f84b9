// Timing one run: a front-end binary in a folder, or the plain loop there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SSample {
    double m_dSeconds = 0;
    long m_nMaxRssKiB = 0;
    long m_nVoluntarySwitches = 0;  // the times a program waited (wait4's ru_nvcsw)
    int m_nExitStatus = 0;          // -1 when the program did not exit normally
    std::string m_strLastWords;     // the end of what a program wrote on its standard error
    // How many at once the run settled on: what the front end's summary line says at its end
    // ("...; 1.23 s, 128 at once."), 1 where it says nothing; the plain loop's width.
    std::size_t m_nWidth = 1;
};

// One run of the front end at strProgram in strDir, with no descriptor of ours; its messages are
// kept aside, the last of them given.
SSample RunProgram(const std::string& strProgram, const std::string& strDir);
// One run of the front end under test; throws unless it reports tags in place.
SSample RunFrontEnd(const std::string& strDir);
// One pass of the plain loop in strDir, nWidth at once.
SSample RunPlainLoop(const std::string& strDir, std::size_t nWidth = 1);

double Median(std::vector<double> values);
// Throws what when bHolds is false: the benchmark ends rather than show a figure of a wrong run.
void Require(bool bHolds, const std::string& strWhat);
