/*
 * Keeps the node table that maps the kernel's node ids to backing files, with one node per name
 * when bByPath is set and otherwise one per device and inode pair. Enter finds or makes a node and
 * counts a look-up, and Forget counts look-ups down. Release then drops nodes from the leaf upward
 * once neither look-ups nor children hold them. Each node's parent and name are what PathOf walks,
 * and Renamed and Removed keep by-path names in step with changes made through slowfs. Public
 * methods take m_mutex, and the private helpers expect it already held.
 */
#include "nodes.h"

#include <stdexcept>

CNodeTable::CNodeTable(CFd fdRoot, bool bByPath) : m_bByPath(bByPath) {
    struct stat st {};
    if (::fstat(fdRoot.Get(), &st) != 0) throw std::runtime_error("cannot stat the source");
    // The root never gets a parent, so PathLocked stops at it and gives "/".
    SNode& root = m_nodes[FUSE_ROOT_ID];
    root.m_pFd = std::make_shared<const CFd>(std::move(fdRoot));
    root.m_dev = st.st_dev;
    root.m_ino = st.st_ino;
    root.m_nLookups = 1;  // never forgotten
    // With this entry, a later Enter of the source folder's own device and inode gets the root id
    // back instead of a new node.
    if (!m_bByPath) m_byFile[{st.st_dev, st.st_ino}] = FUSE_ROOT_ID;
}

fuse_ino_t CNodeTable::Enter(fuse_ino_t parent, const std::string& strName, CFd fd,
                             const struct stat& st) {
    const std::lock_guard lock(m_mutex);
    fuse_ino_t id = 0;
    if (m_bByPath) {
        if (const auto it = m_byName.find({parent, strName}); it != m_byName.end()) id = it->second;
    } else if (const auto it = m_byFile.find({st.st_dev, st.st_ino}); it != m_byFile.end()) {
        id = it->second;
    }
    // 0 is never a node id, since m_nNextId starts above FUSE_ROOT_ID and only grows, so ids are
    // not reused.
    if (id == 0) {
        id = m_nNextId++;
        SNode& node = m_nodes[id];
        node.m_dev = st.st_dev;
        node.m_ino = st.st_ino;
        if (m_bByPath)
            m_byName[{parent, strName}] = id;
        else
            m_byFile[{st.st_dev, st.st_ino}] = id;
    }
    SNode& node = m_nodes.at(id);
    // The root can come back here by its device and inode, and must keep no parent or name.
    if (id != FUSE_ROOT_ID) {
        Reparent(node, parent, strName);
        node.m_bNamed = m_bByPath;
    }
    // A name whose file was replaced behind our back now reaches the new file.
    if (!node.m_pFd || node.m_dev != st.st_dev || node.m_ino != st.st_ino) {
        node.m_pFd = std::make_shared<const CFd>(std::move(fd));
        node.m_dev = st.st_dev;
        node.m_ino = st.st_ino;
    }
    ++node.m_nLookups;
    return id;
}

void CNodeTable::Reparent(SNode& node, fuse_ino_t parent, const std::string& strName) {
    if (node.m_nParent == parent) {
        node.m_strName = strName;
        return;
    }
    // The new parent is counted before the old is released, so a new parent that is an ancestor
    // held only through old is not erased by Release's upward walk.
    m_nodes.at(parent).m_nChildren++;
    const fuse_ino_t old = std::exchange(node.m_nParent, parent);
    node.m_strName = strName;
    if (old != 0) {
        m_nodes.at(old).m_nChildren--;
        Release(old);
    }
}

void CNodeTable::Forget(fuse_ino_t id, std::uint64_t n) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end() || id == FUSE_ROOT_ID) return;
    // Clamped so an oversized n cannot wrap the count: with 2 look-ups, forgetting 5 leaves 0.
    it->second.m_nLookups -= std::min(n, it->second.m_nLookups);
    Release(id);
}

// Drops a node no one needs any more, and with it its hold on its parent.
void CNodeTable::Release(fuse_ino_t id) {
    // For example, forgetting "/a/b" erases b, takes a's child count from 1 to 0, then checks a in
    // turn.
    while (id != FUSE_ROOT_ID) {
        const auto it = m_nodes.find(id);
        if (it == m_nodes.end() || it->second.m_nLookups != 0 || it->second.m_nChildren != 0)
            return;
        SNode& node = it->second;
        Unname(node);
        if (!m_bByPath) {
            const auto file = m_byFile.find({node.m_dev, node.m_ino});
            if (file != m_byFile.end() && file->second == id) m_byFile.erase(file);
        }
        const fuse_ino_t parent = node.m_nParent;
        m_nodes.erase(it);
        if (parent == 0) return;
        m_nodes.at(parent).m_nChildren--;
        id = parent;
    }
}

void CNodeTable::Unname(SNode& node) {
    // Only a by-path node with m_bNamed has an entry in m_byName; an unnamed node stays reachable
    // by its id alone.
    if (!node.m_bNamed) return;
    m_byName.erase({node.m_nParent, node.m_strName});
    node.m_bNamed = false;
}

FdRef CNodeTable::Fd(fuse_ino_t id) const {
    const std::lock_guard lock(m_mutex);
    const auto it = m_nodes.find(id);
    // The descriptor is handed out shared, so it stays usable after a later Enter swaps in
    // another.
    return it == m_nodes.end() ? nullptr : it->second.m_pFd;
}

std::string CNodeTable::PathLocked(fuse_ino_t id) const {
    std::string strPath;
    // Builds from the leaf up by prepending: "b" under "a" gives "/b", then "/a/b". An unknown id
    // ends the walk early.
    while (id != FUSE_ROOT_ID) {
        const auto it = m_nodes.find(id);
        if (it == m_nodes.end()) break;
        strPath.insert(0, "/" + it->second.m_strName);
        id = it->second.m_nParent;
    }
    return strPath.empty() ? "/" : strPath;
}

std::string CNodeTable::PathOf(fuse_ino_t id) const {
    const std::lock_guard lock(m_mutex);
    return PathLocked(id);
}

std::string CNodeTable::PathOf(fuse_ino_t parent, const std::string& strName) const {
    const std::lock_guard lock(m_mutex);
    const std::string strParent = PathLocked(parent);
    // This avoids a double slash at the root: root and "x" give "/x", not "//x".
    return (strParent == "/" ? "" : strParent) + "/" + strName;
}

void CNodeTable::Renamed(fuse_ino_t parent, const std::string& strName, fuse_ino_t newParent,
                         const std::string& strNewName) {
    // By-file nodes follow their device and inode, so a rename leaves them as they are.
    if (!m_bByPath || (parent == newParent && strName == strNewName)) return;
    const std::lock_guard lock(m_mutex);
    // A node that held the target name loses it, since the rename replaced its file; it lives on
    // until forgotten.
    if (const auto it = m_byName.find({newParent, strNewName}); it != m_byName.end())
        Unname(m_nodes.at(it->second));
    const auto it = m_byName.find({parent, strName});
    if (it == m_byName.end()) return;
    const fuse_ino_t id = it->second;
    SNode& node = m_nodes.at(id);
    Unname(node);
    Reparent(node, newParent, strNewName);
    m_byName[{newParent, strNewName}] = id;
    node.m_bNamed = true;
}

void CNodeTable::Removed(fuse_ino_t parent, const std::string& strName) {
    if (!m_bByPath) return;
    const std::lock_guard lock(m_mutex);
    // The node stays until the kernel forgets it, but a new file under that name gets a new node.
    if (const auto it = m_byName.find({parent, strName}); it != m_byName.end())
        Unname(m_nodes.at(it->second));
}
