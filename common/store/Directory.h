// Directory streams owned by RAII and the small tests on paths that several programs make.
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

}  // namespace qv
