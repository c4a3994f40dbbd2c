// The text of a path, taken apart without asking the file system.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The directory part of a path: "a/b/c.eml" -> "a/b", "/c.eml" -> "/", "c.eml" -> ".".
std::string DirectoryOf(std::string_view path);
// The name after the last "/": "a/b/c.eml" -> "c.eml", "c.eml" -> "c.eml".
std::string FileNameOf(std::string_view path);

}  // namespace qv
