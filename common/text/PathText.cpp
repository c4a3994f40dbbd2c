// The text of a path.
#include "text/PathText.h"

namespace qv {

std::string DirectoryOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    // A slash at index 0 keeps "/" rather than an empty string. "a/" gives "a".
    return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

std::string FileNameOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    // A path ending in "/" gives an empty name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qv
