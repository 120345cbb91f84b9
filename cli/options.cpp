/*
 * Turns the argument list into COptions, or into the first error, in one left-to-right pass. Parse
 * hands each argument to Long or Short, which may consume the following argument as the folder by
 * advancing the shared cursor m_nNext. Fail records only the first error, and that error ends the
 * loop. After the pass, Parse checks that --help or --version came alone. kUsage is the help text
 * whose options and exit statuses match those accepted here and the kExit constants.
 */
#include "options.h"

#include <cstddef>

#include "show_name.h"

// Its list of exit statuses mirrors the kExit constants in front_end.h, and its option list must
// stay in step with what Long and Short accept.
const char* const kUsage =
    "Usage: zelivar-tagger-cli [-C DIR] [-n] [-q] [-L] [--remove-tags]\n"
    "       zelivar-tagger-cli -h | --help | --version\n"
    "Appends an ID3v1 tag to every untagged *.mp3 in each subfolder of the archive folder (the\n"
    "current directory, or DIR); with --remove-tags takes those tags off again.\n"
    "\n"
    "  -C DIR, --directory DIR  run in DIR as if started there\n"
    "  -n, --dry-run            write nothing; list what the run would do to each track on\n"
    "                           standard output, one line per track, names escaped\n"
    "  -q, --quiet              leave out the completion text, the summary and the status\n"
    "                           line; \"File not found :(\" and error lines still appear\n"
    "  -L, --follow-links       walk album folders that are links wherever they lead (by\n"
    "                           default only those that stay inside the archive folder)\n"
    "      --remove-tags        cut off each tag block that this program would append to the\n"
    "                           track under its present name; any other tag is left alone\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Examples:\n"
    "  zelivar-tagger-cli -C ~/Music/Zelivar     tag the archive in that folder\n"
    "  zelivar-tagger-cli -n                     show what a run here would do\n"
    "  zelivar-tagger-cli -q || echo failed      let the exit status speak\n"
    "  zelivar-tagger-cli --remove-tags -n       list the tags a removal would take off\n"
    "  zelivar-tagger-cli --remove-tags -C DIR   take them off in DIR\n"
    "\n"
    "Stopping: Ctrl+C (SIGINT), SIGTERM or SIGHUP stops the run after the track it is at: the\n"
    "tracks before it end as a whole run leaves them, the tracks after it as they were; the\n"
    "summary says how far it got. A second one ends the program at once (every file whole).\n"
    "\n"
    "Exit status: 0 tags are in place (with --remove-tags: the tracks reached end without\n"
    "this program's tags), 1 no track was found tagged or got a tag (with --remove-tags: no\n"
    "track was reached), 2 a file error ended the run, 64 a wrong command line, 66 DIR cannot\n"
    "be entered or listed, 74 standard output could not be written, 128 plus the signal's\n"
    "number when a signal stopped the run (130 for Ctrl+C). A dry run exits as the run\n"
    "would.\n";

namespace {

// Holds the state of one parse and keeps a reference to the argument vector, so it must not
// outlive that vector.
class CParser {
public:
    explicit CParser(const std::vector<std::string>& args) : m_args(args) {}

    // Worked case: {"-nC", "music", "--quiet"} sets bDryRun, takes "music" through m_nNext as the
    // folder, then sets bQuiet, with no error.
    CParsedOptions Parse() {
        // After "--" every later argument, even one starting with '-', falls to the
        // unexpected-argument branch, because the front end takes no operands; a lone "--" is
        // accepted.
        bool bOptionsEnd = false;
        bool bOther = false;  // an option besides --help and --version
        // Stops at the first recorded error, so later arguments are never examined. Long and Short
        // also advance m_nNext when they take a folder argument.
        for (m_nNext = 0; m_nNext < m_args.size() && m_result.strError.empty();) {
            const std::string& strArg = m_args[m_nNext++];
            if (!bOptionsEnd && strArg == "--") {
                bOptionsEnd = true;
            } else if (!bOptionsEnd && strArg.size() > 2 && strArg.starts_with("--")) {
                bOther |= Long(strArg);
            } else if (!bOptionsEnd && strArg.size() > 1 && strArg[0] == '-') {
                bOther |= Short(strArg);
            } else {
                Fail("unexpected argument '" + ShowName(strArg) + "' (to name the folder: -C DIR)");
            }
        }
        COptions& options = m_result.options;
        // Checked after the pass so that order does not matter: "-q --help" and "--help -q" both
        // fail. "-h --version" makes m_nCommands 2 and gives the "go alone" error.
        if (m_result.strError.empty() && m_nCommands > 1)
            Fail("--help and --version go alone");
        else if (m_result.strError.empty() && m_nCommands == 1 && bOther)
            Fail((options.eCommand == COptions::ECommand::help ? "--help" : "--version") +
                 std::string(" goes alone"));
        return m_result;
    }

private:
    // Keeps the first error and ignores later ones, so handlers can call it without checking
    // whether an error is already set.
    void Fail(std::string strError) {
        if (m_result.strError.empty()) m_result.strError = std::move(strError);
    }

    // A second -C or --directory in either spelling is an error rather than an override. An empty
    // value, as from "--directory=", is accepted as given.
    void Directory(std::string strDir) {
        if (m_result.options.strDirectory) return Fail("-C/--directory given twice");
        m_result.options.strDirectory = std::move(strDir);
    }

    // Gives whether the option is one that runs (not --help or --version).
    bool Long(const std::string& strArg) {
        const std::size_t nEquals = strArg.find('=');
        const std::string strName = strArg.substr(0, nEquals);
        COptions& options = m_result.options;
        // The value comes after "=" or from the next argument, which is consumed even when it
        // starts with '-': "--directory -n" names a folder "-n".
        if (strName == "--directory") {
            if (nEquals != std::string::npos)
                Directory(strArg.substr(nEquals + 1));
            else if (m_nNext < m_args.size())
                Directory(m_args[m_nNext++]);
            else
                Fail("--directory needs a folder");
            // Counts as an option that runs even when it failed, which only matters once no error
            // is set.
            return true;
        }
        // Every other long option with "=" fails here, named by its part before the "=":
        // "--quiet=1" gives "option '--quiet' takes no value", and "--bogus=x" is reported the
        // same way rather than as unknown.
        if (nEquals != std::string::npos) {
            Fail("option '" + ShowName(strName) + "' takes no value");
            return true;
        }
        if (strName == "--dry-run") {
            options.bDryRun = true;
        } else if (strName == "--quiet") {
            options.bQuiet = true;
        } else if (strName == "--remove-tags") {
            options.bRemoveTags = true;
        } else if (strName == "--follow-links") {
            options.bFollowLinks = true;
        } else if (strName == "--help" || strName == "--version") {
            options.eCommand =
                strName == "--help" ? COptions::ECommand::help : COptions::ECommand::version;
            ++m_nCommands;
            // Returning false keeps a lone --help or --version from being flagged as mixed with
            // other options.
            return false;
        } else {
            // Names must match exactly; "--dry" is unknown, not a prefix of --dry-run.
            Fail("unknown option '" + ShowName(strArg) + "'");
        }
        return true;
    }

    // Gives whether the bundle holds an option that runs (not -h).
    bool Short(const std::string& strArg) {
        // Walks the bundle letter by letter: "-nq" sets both flags, and "-hq" counts help and
        // returns true, so Parse reports "--help goes alone".
        bool bOther = false;
        for (std::size_t i = 1; i < strArg.size(); ++i) {
            bOther |= strArg[i] != 'h';
            switch (strArg[i]) {
                case 'h':
                    m_result.options.eCommand = COptions::ECommand::help;
                    ++m_nCommands;
                    break;
                case 'n':
                    m_result.options.bDryRun = true;
                    break;
                case 'q':
                    m_result.options.bQuiet = true;
                    break;
                case 'L':
                    m_result.options.bFollowLinks = true;
                    break;
                // 'C' ends the bundle: the rest of the argument is the folder ("-Cmusic" gives
                // "music", "-nCx" gives "x"). Only when C is the last letter does it take the next
                // argument, whatever that argument looks like.
                case 'C':
                    if (i + 1 < strArg.size())
                        Directory(strArg.substr(i + 1));
                    else if (m_nNext < m_args.size())
                        Directory(m_args[m_nNext++]);
                    else
                        Fail("-C needs a folder");
                    return true;
                // An unknown letter stops the bundle at once and names just that letter: "-nx"
                // gives "unknown option '-x'", after bDryRun was already set.
                default:
                    Fail("unknown option '-" + ShowName(strArg.substr(i, 1)) + "'");
                    return true;
            }
        }
        return bOther;
    }

    const std::vector<std::string>& m_args;
    // The index of the next unread argument, shared by Parse and the handlers that take a folder.
    std::size_t m_nNext = 0;
    // How many --help, -h or --version were seen, repeats included, so "-hh" also fails.
    int m_nCommands = 0;
    CParsedOptions m_result;
};

}  // namespace

// A fresh parser for each call, so no state carries over between calls.
CParsedOptions ParseOptions(const std::vector<std::string>& args) { return CParser(args).Parse(); }
