// Which file system holds a path, read from the kernel's mount table: the Linux stand-in for
// the type of a drive.
#pragma once

#include <string>
#include <string_view>

#include "SetupSystem.h"

namespace qv::setup {

// The kind of the mount that holds `path` (an existing, absolute, resolved path), from the
// text of /proc/self/mountinfo: the entry with the longest mount point that contains it.
DriveKind DriveKindFromMountInfo(std::string_view mountInfo, const std::string& path);

// The nearest existing ancestor of `path`, resolved; empty when none can be resolved.
std::string NearestExistingDirectory(const std::string& path);

}  // namespace qv::setup
