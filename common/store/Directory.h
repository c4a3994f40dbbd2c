// Directory streams owned by RAII, the small tests on paths that several programs make, and
// the directory operations that make a file appear under its final name for good.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

namespace qv {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open directory stream, closed when the handle goes; empty when the open failed.
using DirHandle = std::unique_ptr<DIR, DirCloser>;

inline DirHandle OpenDirectory(const std::string& path) {
    return DirHandle(::opendir(path.c_str()));
}

// True when the path names a directory (links followed).
bool IsDirectory(const std::string& path);

// Renames `from` to `to` unless `to` exists (then false with errno EEXIST); never replaces.
bool RenameNoReplace(const std::string& from, const std::string& to);

// fsync of a directory, so that a rename or link in it is on disk.
bool SyncDirectory(const std::string& directory);

}  // namespace qv
