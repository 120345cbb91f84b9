// slowfs: a FUSE passthrough that plays a network share, for the benchmark and the slow-share test.
//
//   slowfs --source=DIR [--delay=US] [--flock] [--attr-cache[=SECONDS]] [--unknown-ino]
//          [-f] [-o max_threads=N] MOUNTPOINT
//   umount MOUNTPOINT            (or fusermount3 -u MOUNTPOINT)
//
// It mirrors the folder DIR at MOUNTPOINT. Every request it serves first waits --delay
// microseconds, one round trip, as on a share whose client caches nothing: attributes and
// entries are never cached by the kernel (timeout 0), so every name walked and every fstat is a
// request; file data goes direct (no page cache), so every read and write is one; no readdirplus,
// no writeback cache. Requests are served by libfuse's multi-threaded loop, up to 128 threads, so
// that requests made at once are served at once, as by a real server. Forgets are one-way (the
// kernel never waits for them) and cost nothing.
//
// --flock        flock requests come to slowfs, wait their round trip and take the lock on the
//                backing file, as on a share that forwards locks to its server; without it the
//                kernel keeps flock and POSIX locks itself, at no cost.
// --attr-cache[=SECONDS]
//                a share client with an attribute cache of its own, as sshfs has by default
//                (SECONDS defaults to its 20): getattr, fstat of an open file included, answers
//                by path from that cache without a round trip; look-ups, listings and getattr
//                fill it, every open refreshes it (the client asks for the attributes beside the
//                open), a write, a truncate or a change of the name through slowfs empties it for
//                that path. The kernel keeps attributes and entries for 1 s and file data in the
//                page cache, dropped at each open, as libfuse leaves them. So a file another
//                program lengthened on the server keeps its old length here for up to SECONDS:
//                in fstat, in statx(AT_STATX_FORCE_SYNC) before an open, and in reads, which end
//                at the old length while the kernel believes it.
// --unknown-ino  inode numbers as a FUSE file system mounted without use_ino gives them: readdir
//                lists every entry with d_ino 4294967295 and stat shows a number made up for
//                each name (1 for the root, then counting up in the order names are first
//                looked up, a new one when a name comes back after the kernel forgot it); one
//                node per name, so two hard links are two files.
//
// Counters of the requests served, by type: SIGUSR1 prints them on standard error in one line
// ("slowfs-stats dump lookup=N ... total=N delayed=N cached=N", then err_NAME=N for requests
// answered with an error), SIGUSR2 resets them ("slowfs-stats reset"); they are printed once more
// ("slowfs-stats final") when the file system is unmounted.
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "slowfs.h"

namespace {

// The options as fuse_opt fills them in.
struct SCommandLine {
    char* m_pszSource = nullptr;
    long m_nDelayMicros = 0;
    int m_nFlock = 0;
    int m_nAttrCacheSeconds = -1;
    int m_nUnknownIno = 0;
};

constexpr int kSshfsCacheSeconds = 20;

const fuse_opt kOptions[] = {
    {"--source=%s", offsetof(SCommandLine, m_pszSource), 0},
    {"--delay=%ld", offsetof(SCommandLine, m_nDelayMicros), 0},
    {"--flock", offsetof(SCommandLine, m_nFlock), 1},
    {"--attr-cache=%d", offsetof(SCommandLine, m_nAttrCacheSeconds), 0},
    {"--attr-cache", offsetof(SCommandLine, m_nAttrCacheSeconds), kSshfsCacheSeconds},
    {"--unknown-ino", offsetof(SCommandLine, m_nUnknownIno), 1},
    FUSE_OPT_END};

void Usage(const char* pszProgram) {
    std::printf(
        "usage: %s --source=DIR [options] MOUNTPOINT\n"
        "Mirrors DIR at MOUNTPOINT as a network share would serve it.\n"
        "  --source=DIR            the folder to mirror\n"
        "  --delay=US              wait US microseconds, one round trip, in every request\n"
        "                          served (default 0); the kernel caches nothing\n"
        "  --flock                 serve flock requests (delayed) on the backing file; without\n"
        "                          it the kernel keeps locks itself\n"
        "  --attr-cache[=SECONDS]  a client's own attribute cache by path, as sshfs has\n"
        "                          (default %d s): getattr and fstat answer from it, opens\n"
        "                          refresh it; the kernel keeps attributes 1 s, data in the\n"
        "                          page cache\n"
        "  --unknown-ino           d_ino 4294967295 in listings, a made-up inode number for\n"
        "                          each name in stat\n"
        "SIGUSR1 prints the counters of requests served on standard error, SIGUSR2 resets them.\n"
        "\n",
        pszProgram, kSshfsCacheSeconds);
}

// Prints or resets the counters on SIGUSR1 and SIGUSR2, which every other thread blocks.
void* CountersOnSignals(void* pArg) {
    auto& counters = *static_cast<CCounters*>(pArg);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    for (;;) {
        int nSignal = 0;
        if (sigwait(&set, &nSignal) != 0) continue;
        if (nSignal == SIGUSR1) {
            counters.Print("dump");
        } else {
            counters.Reset();
            std::fputs("slowfs-stats reset\n", stderr);
            std::fflush(stderr);
        }
    }
    return nullptr;
}

// Frees what fuse_parse_cmdline and fuse_opt_parse allocated.
struct SArgs {
    fuse_args m_args;
    fuse_cmdline_opts m_cmdline{};
    SCommandLine m_options;

    SArgs(int argc, char** argv) : m_args(FUSE_ARGS_INIT(argc, argv)) {}
    SArgs(const SArgs&) = delete;
    SArgs& operator=(const SArgs&) = delete;
    ~SArgs() {
        std::free(m_cmdline.mountpoint);
        std::free(m_options.m_pszSource);
        fuse_opt_free_args(&m_args);
    }
};

int Serve(fuse_session* se, const fuse_cmdline_opts& cmdline) {
    if (cmdline.singlethread) return fuse_session_loop(se);
    fuse_loop_config* cfg = fuse_loop_cfg_create();
    fuse_loop_cfg_set_clone_fd(cfg, static_cast<unsigned>(cmdline.clone_fd));
    fuse_loop_cfg_set_max_threads(cfg, cmdline.max_threads);
    fuse_loop_cfg_set_idle_threads(cfg, cmdline.max_idle_threads);
    const int nResult = fuse_session_loop_mt(se, cfg);
    fuse_loop_cfg_destroy(cfg);
    return nResult;
}

int Run(SArgs& a, const SSlowfsOptions& options) {
    CFd fdRoot(::open(options.m_strSource.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fdRoot.Get() < 0) {
        std::perror(options.m_strSource.c_str());
        return 1;
    }
    SSlowfs fs(options, std::move(fdRoot));
    const fuse_lowlevel_ops ops = SlowfsOperations(options);
    fuse_session* se = fuse_session_new(&a.m_args, &ops, sizeof ops, &fs);
    if (se == nullptr) return 1;
    // The counters answer their signals from before the mount on, so that no signal sent once
    // the mount is seen can end the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);  // inherited by every worker
    pthread_t thread{};
    if (::pthread_create(&thread, nullptr, CountersOnSignals, &fs.m_counters) == 0)
        ::pthread_detach(thread);
    int nResult = 1;
    if (fuse_set_signal_handlers(se) == 0) {
        if (fuse_session_mount(se, a.m_cmdline.mountpoint) == 0) {
            fuse_daemonize(a.m_cmdline.foreground);
            // Sleeps as exact as the kernel makes them (the default slack is 50 us).
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
            nResult = Serve(se, a.m_cmdline) == 0 ? 0 : 1;
            fs.m_counters.Print("final");
            fuse_session_unmount(se);
        }
        fuse_remove_signal_handlers(se);
    }
    fuse_session_destroy(se);
    return nResult;
}

}  // namespace

int main(int argc, char** argv) {
    SArgs a(argc, argv);
    if (fuse_opt_parse(&a.m_args, &a.m_options, kOptions, nullptr) == -1) return 1;
    // Enough threads that 32 openers at once and the background releases are all served at
    // once; options given on the command line come later and win.
    fuse_opt_insert_arg(&a.m_args, 1, "-omax_threads=128,max_idle_threads=128");
    if (fuse_parse_cmdline(&a.m_args, &a.m_cmdline) != 0) return 1;
    if (a.m_cmdline.show_help) {
        Usage(argv[0]);
        fuse_cmdline_help();
        fuse_lowlevel_help();
        return 0;
    }
    if (a.m_cmdline.show_version) {
        fuse_lowlevel_version();
        return 0;
    }
    if (a.m_cmdline.mountpoint == nullptr || a.m_options.m_pszSource == nullptr) {
        Usage(argv[0]);
        return 1;
    }
    SSlowfsOptions options;
    options.m_strSource = a.m_options.m_pszSource;
    options.m_nDelayMicros = a.m_options.m_nDelayMicros;
    options.m_bForwardLocks = a.m_options.m_nFlock != 0;
    options.m_nAttrCacheSeconds = a.m_options.m_nAttrCacheSeconds;
    options.m_bUnknownIno = a.m_options.m_nUnknownIno != 0;
    try {
        return Run(a, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slowfs: %s\n", e.what());
        return 1;
    }
}
