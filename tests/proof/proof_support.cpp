/*
 * Gives tests two snapshots to compare before and after a run: the process's open descriptors,
 * each as its number and target, and a folder tree keyed by relative path, with each entry's kind
 * and content.
 */
#include "proof_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::set<std::string> OpenDescriptors() {
    std::set<std::string> fds;
    // Listing the folder itself takes a descriptor; it is gone once the listing ends.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        fds.insert(entry.path().filename().string() + " -> " + (ec ? "?" : target.string()));
    }
    std::set<std::string> stable;
    // Entries whose target holds "/proc/" are dropped, so the listing's own descriptor, and any
    // other open on /proc, never shows up as a difference.
    for (const auto& strFd : fds)
        if (strFd.find("/proc/") == std::string::npos) stable.insert(strFd);
    return stable;
}

std::map<std::string, SEntry> SnapshotTree(const std::string& strRoot) {
    std::map<std::string, SEntry> tree;
    // By default the iterator does not follow linked folders, so a link to a folder is recorded
    // once as 'l' with its target, and what it leads to is not walked a second time.
    for (const auto& entry : fs::recursive_directory_iterator(strRoot)) {
        // Lexically: a link is named by where it lies, not by where it leads.
        const std::string strPath = entry.path().lexically_relative(strRoot).string();
        const fs::file_status st = entry.symlink_status();
        if (fs::is_symlink(st)) {
            tree[strPath] = {'l', fs::read_symlink(entry.path()).string()};
        } else if (fs::is_directory(st)) {
            tree[strPath] = {'d', {}};
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[strPath] = {'f', std::string(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>())};
        } else {
            tree[strPath] = {'o', {}};
        }
    }
    return tree;
}
