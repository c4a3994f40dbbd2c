// Expansion of a file specification with the wildcards "*" and "?" in its last component.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::sendle {

// True when `name` matches `pattern`: "*" stands for any run of characters, "?" for one;
// everything else, "[" included, stands for itself.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Appends directory-as-written + name of every entry of the pattern's directory whose name
// matches the pattern's last component, in name order ("." and ".." and hidden names only
// when the pattern itself begins with "."). On failure writes the reason to standard output
// and returns false.
bool ExpandFileSpec(const std::string& pattern, std::vector<std::string>& files);

}  // namespace qv::sendle
