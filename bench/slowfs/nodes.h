// The files the kernel knows of, by the node ids slowfs gave them. Each node holds an O_PATH
// descriptor of its backing file, shared so that a request can keep using it while a later look-up
// finds another file under the same name.
#pragma once

#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "fd.h"

using FdRef = std::shared_ptr<const CFd>;

// What a look-up found: the node's id and the backing file's attributes.
struct SEntered {
    fuse_ino_t m_nId;
    struct stat m_st;
};

class CNodeTable {
public:
    // bByPath: one node per name, as a client that addresses files by path has (a file under two
    // names is two nodes, a name whose file was replaced keeps its node); else one node per
    // backing file, as a passthrough has.
    CNodeTable(CFd fdRoot, bool bByPath);

    // The node for name in folder parent, whose backing file fd was just opened (O_PATH) and
    // stat'ed; counts one look-up of it.
    fuse_ino_t Enter(fuse_ino_t parent, const std::string& strName, CFd fd, const struct stat& st);
    // One look-up fewer for each of n; the node goes when none is left and no child names it.
    void Forget(fuse_ino_t id, std::uint64_t n);
    // The backing file's descriptor, or null for an id the kernel should not have.
    FdRef Fd(fuse_ino_t id) const;
    // The node's path from the root, "/" for the root itself, "/a/b" below.
    std::string PathOf(fuse_ino_t id) const;
    std::string PathOf(fuse_ino_t parent, const std::string& strName) const;
    // A name was renamed or removed through us: by-path nodes follow their names.
    void Renamed(fuse_ino_t parent, const std::string& strName, fuse_ino_t newParent,
                 const std::string& strNewName);
    void Removed(fuse_ino_t parent, const std::string& strName);

private:
    struct SNode {
        FdRef m_pFd;
        dev_t m_dev = 0;
        ino_t m_ino = 0;
        fuse_ino_t m_nParent = 0;  // where it was last looked up
        std::string m_strName;
        std::uint64_t m_nLookups = 0;
        std::uint64_t m_nChildren = 0;  // nodes whose m_nParent is this one
        bool m_bNamed = false;          // (by path) still found under m_nParent/m_strName
    };
    using NameKey = std::pair<fuse_ino_t, std::string>;
    using FileKey = std::pair<dev_t, ino_t>;

    void Unname(SNode& node);
    void Reparent(SNode& node, fuse_ino_t parent, const std::string& strName);
    void Release(fuse_ino_t id);
    std::string PathLocked(fuse_ino_t id) const;

    bool m_bByPath;
    mutable std::mutex m_mutex;
    fuse_ino_t m_nNextId = FUSE_ROOT_ID + 1;
    std::unordered_map<fuse_ino_t, SNode> m_nodes;
    std::map<NameKey, fuse_ino_t> m_byName;
    std::map<FileKey, fuse_ino_t> m_byFile;
};
