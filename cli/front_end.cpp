/*
 * Parses the front end's arguments, answers help and version itself, and otherwise runs the walk
 * over the archive that writes or removes tags, for real or as a dry run. Run enters and lists any
 * folder named, then routes the engine's messages and the report through one console for the
 * length of the walk, and turns the way the walk ended into an exit code. Stop requests are
 * recorded as the signal that asked, so that a stopped run exits as a shell expects.
 */
#include "front_end.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "../platform/file_exception.h"
#include "../platform/message.h"
#include "../platform/process.h"
#include "../tagger/run_control.h"
#include "../tagger/tag_removal.h"
#include "../tagger/tagging.h"
#include "console.h"
#include "options.h"
#include "run_report.h"
#include "show_name.h"
#include "version.h"

namespace {

constexpr const char* kProgram = "zelivar-tagger-cli: ";

// The engine's messages reach standard error through the console while it lives.
class CMessagesToConsole {
public:
    // The hook holds the console by reference, so this object must end before the console does;
    // Run declares it after the console, which ensures that.
    explicit CMessagesToConsole(CConsole& console)
        : m_previous(SetMessageHook(
              [&console](const std::string& strText) { console.Err(ShowName(strText)); })) {}
    CMessagesToConsole(const CMessagesToConsole&) = delete;
    CMessagesToConsole& operator=(const CMessagesToConsole&) = delete;
    ~CMessagesToConsole() { SetMessageHook(std::move(m_previous)); }

private:
    MessageHook m_previous;
};

// The signal that asked the run to stop; 0 while none has.
std::atomic<int> g_nStopSignal{0};
// Lock-free, as an atomic must be for a signal handler to store to it.
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopRequest(int nSignal) noexcept {
    g_nStopSignal.store(nSignal);
    RequestStop();
}

const CTrackAction& ActionFor(const COptions& options) {
    // Removal wins over tagging, and each has its own dry-run action.
    if (options.bRemoveTags) return options.bDryRun ? kRemovalDryRun : kRemoval;
    return options.bDryRun ? kTaggingDryRun : kTagging;
}

std::string_view CompletionText(const COptions& options, bool bSucceeded) {
    if (options.bRemoveTags) return bSucceeded ? kTextTagsRemoved : kTextTagsNotRemoved;
    return bSucceeded ? kTextTagsWritten : kTextTagsFailed;
}

int Run(const COptions& options) {
    PrepareProcess();
    ClearStopRequest();
    CatchStopRequests(&OnStopRequest);
    if (options.strDirectory) {
        // The folder the user named must be one the run can work in: entered, and listed.
        const char* pszWhat = "enter";
        SysError nError = ChangeDirectory(*options.strDirectory);
        // pszWhat turns to list only when entering worked and the listing then failed.
        if (nError == 0 && !FileSystem().FindFiles(".", "*", EReach::anywhere, &nError))
            pszWhat = "list";
        if (nError != 0) {
            std::fprintf(stderr, "%scannot %s the folder «%s»: %s\n", kProgram, pszWhat,
                         ShowName(*options.strDirectory).c_str(),
                         ShowName(FileSystem().ErrorText(nError)).c_str());
            return kExitNoDirectory;
        }
    }
    // Quiet means nothing but what must be said: no status line either.
    CConsole console(StandardErrorIsTerminal() && !options.bQuiet);
    const CMessagesToConsole messages(console);
    CFrontEndReport report(console, options);
    // Stays a file error when the walk throws.
    int nExit = kExitFileError;
    try {
        const EWalkEnd eEnd = WalkArchive(ActionFor(options), report,
                                          options.bFollowLinks ? EReach::anywhere : EReach::inside);
        nExit = report.Succeeded() ? kExitDone : kExitNothingDone;
        if (eEnd == EWalkEnd::stopped) {
            // As a shell expects of a program that the signal ended.
            report.SetStoppedBy(g_nStopSignal.load());
            // For instance, signal 2 gives exit code 130.
            nExit = 128 + g_nStopSignal.load();
        } else if (!options.bQuiet && !options.bDryRun)
            console.Err(std::string(CompletionText(options, report.Succeeded())));
    } catch (const CFileException& e) {
        console.Err(ShowName(DescribeFileException(e)));
    } catch (const std::exception& e) {
        console.Err(kProgram + ShowName(e.what()));
    }
    // The summary is given even after an exception, unless the run is quiet.
    if (!options.bQuiet) console.Err(report.Summary());
    // Leaves no status text on the terminal line once the run is over.
    console.ClearStatus();
    return nExit;
}

}  // namespace

int RunFrontEnd(const std::vector<std::string>& args) {
    const CParsedOptions parsed =
        ParseOptions(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    int nExit = kExitUsage;
    if (!parsed.strError.empty()) {
        std::fprintf(stderr, "%s%s\n%s", kProgram, parsed.strError.c_str(), kUsage);
    } else if (parsed.options.eCommand == COptions::ECommand::help) {
        std::fputs(kUsage, stdout);
        nExit = kExitDone;
    } else if (parsed.options.eCommand == COptions::ECommand::version) {
        std::printf("zelivar-tagger-cli %s\n", kVersion);
        nExit = kExitDone;
    } else {
        nExit = Run(parsed.options);
    }
    // A listing cut short (a full disk, a closed pipe) must not pass for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%sstandard output could not be written\n", kProgram);
        nExit = kExitOutputFailed;
    }
    std::fflush(stderr);
    return nExit;
}
