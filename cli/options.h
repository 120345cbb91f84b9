// The front end's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct COptions {
    enum class ECommand { run, help, version };
    ECommand eCommand = ECommand::run;
    std::optional<std::string> strDirectory;  // -C DIR: the archive folder, else the current one
    bool bDryRun = false;                     // -n: nothing written, each track listed
    bool bQuiet = false;                      // -q: no completion text, no summary
    bool bRemoveTags = false;                 // --remove-tags: take this program's blocks off
    bool bFollowLinks = false;  // -L: album folders that are links may lead out of the archive
};

struct CParsedOptions {
    COptions options;
    std::string strError;  // empty when the command line is sound
};

// Parses the arguments after the program's name, as getopt would: short options may be
// bundled ("-nq", "-CDIR"), a long option's value may follow an "=", and "--" ends options.
CParsedOptions ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
