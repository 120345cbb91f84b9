// slowfs: the file system's state and the requests it serves.
#pragma once

#include <fuse_lowlevel.h>

#include <chrono>
#include <optional>
#include <string>

#include "attr_cache.h"
#include "counters.h"
#include "nodes.h"

struct SSlowfsOptions {
    std::string m_strSource;
    long m_nDelayMicros = 0;
    bool m_bForwardLocks = false;
    int m_nAttrCacheSeconds = -1;  // below 0: no cache of the client's own, nothing cached
    bool m_bUnknownIno = false;
};

struct SSlowfs {
    SSlowfs(const SSlowfsOptions& options, CFd fdRoot)
        : m_options(options),
          m_nodes(std::move(fdRoot), options.m_nAttrCacheSeconds >= 0 || options.m_bUnknownIno) {
        if (options.m_nAttrCacheSeconds >= 0)
            m_cache.emplace(std::chrono::seconds(options.m_nAttrCacheSeconds));
    }

    SSlowfsOptions m_options;
    CNodeTable m_nodes;
    std::optional<CAttrCache> m_cache;
    CCounters m_counters;
};

// The requests slowfs serves, for a session whose user data is an SSlowfs.
fuse_lowlevel_ops SlowfsOperations(const SSlowfsOptions& options);
