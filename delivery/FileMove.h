// Moving a file into another directory without ever replacing a file of the same name.
#pragma once

#include <string>

namespace qv::sortwell {

// Renames `from` to `to` only if `to` does not exist (both on one file system) and flushes
// both directories. A taken name, a missing directory or a file that another program holds
// locked is a failed move that leaves every file where it was.
bool MoveWithoutReplace(const std::string& from, const std::string& to);

}  // namespace qv::sortwell
