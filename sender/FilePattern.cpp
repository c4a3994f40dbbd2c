// Expansion of a file specification: one directory read, names matched against the pattern.
#include "FilePattern.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Output.h"
#include "SendleTexts.h"
#include "store/Directory.h"

namespace qv::sendle {

namespace {

// Maps the errno of the failed directory open to the text shown: a missing path is not matched, a
// bad or overlong name is invalid, and anything else is an unknown error.
const char* OpenFailureText(int err) {
    if (err == ENOENT || err == ENOTDIR) return kTextSpecNotMatched;
    if (err == EINVAL || err == ENAMETOOLONG) return kTextSpecInvalid;
    return kTextSpecUnknownError;
}

bool HasWildcard(std::string_view text) {
    return text.find_first_of("*?") != text.npos;
}

}  // namespace

// After a mismatch that follows a '*', the star takes one more name character and matching resumes
// just after it. Example: "a*c" against "abbc". The 'a' matches and the star is recorded at name
// position 1. The 'c' fails against 'b' twice, and each time the star takes one more. Then the 'c'
// matches the last character and the pattern is used up, so the result is true.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: the last "*" seen.
    std::size_t p = 0, n = 0, starP = pattern.npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != pattern.npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match the empty rest, so "abc*" matches "abc"; an empty name matches only a
    // pattern made of stars.
    return p == pattern.size();
}

bool ExpandFileSpec(const std::string& pattern, std::vector<std::string>& files) {
    const std::size_t slash = pattern.rfind('/');
    const std::string directory = slash == pattern.npos ? "" : pattern.substr(0, slash + 1);
    const std::string namePattern = pattern.substr(directory.size());
    // A pattern ending in a slash leaves no name to match, and wildcards are matched only in the
    // last component.
    if (namePattern.empty() || HasWildcard(directory)) {
        Print(kTextSpecInvalid);
        return false;
    }
    const DirHandle dir = OpenDirectory(directory.empty() ? "." : directory);
    if (!dir) {
        Print(OpenFailureText(errno));
        return false;
    }
    std::vector<std::string> names;
    // A pattern starting with "." also lets "." and ".." past the hidden-name filter; whether they
    // are kept depends on the match.
    const bool hiddenWanted = namePattern.front() == '.';
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.front() == '.' && !hiddenWanted) continue;
        if (WildcardMatch(namePattern, name)) names.emplace_back(name);
    }
    if (names.empty()) {
        Print(kTextSpecNotMatched);
        return false;
    }
    // Names are time stamps, so name order sends the oldest message first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.push_back(directory + name);
    return true;
}

}  // namespace qv::sendle
