// Mount table lookup for the installation directory check.
#include "MountTable.h"

#include <array>
#include <filesystem>
#include <sstream>
#include <vector>

namespace qv::setup {

namespace fs = std::filesystem;

namespace {

// A mount of one of these types is Network; the next list's types, like any read-only mount, are
// Other.
constexpr std::array<std::string_view, 11> kNetworkTypes{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "fuse.sshfs", "sshfs", "9p"};
constexpr std::array<std::string_view, 5> kVolatileTypes{"tmpfs", "ramfs", "iso9660", "squashfs",
                                                         "devtmpfs"};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
    for (const std::string_view item : list) {
        if (item == value) return true;
    }
    return false;
}

// mountinfo writes blanks and other specials in paths as "\040" and the like.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash and three octal digits become one byte, so "\040" becomes a blank.
        if (text[i] == '\\' && i + 3 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 3)), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whole path components must match: "/mnt/a" holds "/mnt/a/b" but not "/mnt/ab", while "/" holds
// every path.
bool Contains(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    return path == mountPoint || path.rfind(mountPoint + "/", 0) == 0;
}

// Options are compared whole between commas, so "rw,relatime" has no "ro".
bool HasOption(const std::string& options, std::string_view option) {
    std::istringstream in(options);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item == option) return true;
    }
    return false;
}

struct MountEntry {
    std::string mountPoint, options, type, superOptions;
};

// "id parent major:minor root mountpoint options [optional...] - type source superoptions"
bool ParseLine(const std::string& line, MountEntry& entry) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field) fields.push_back(field);
    // Optional fields run from index 6 up to the lone "-", the type follows it and the superblock
    // options come after the source; in "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3
    // /dev/root rw,errors=continue" the dash is at 7 and the type is ext3.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // A line with no dash, or nothing after it, is skipped.
    if (dash + 1 >= fields.size()) return false;
    entry = {Unescape(fields[4]), fields[5], fields[dash + 1],
             dash + 3 < fields.size() ? fields[dash + 3] : ""};
    return true;
}

}  // namespace

DriveKind DriveKindFromMountInfo(std::string_view mountInfo, const std::string& path) {
    std::istringstream in{std::string(mountInfo)};
    std::string line;
    MountEntry best;
    bool found = false;
    while (std::getline(in, line)) {
        MountEntry entry;
        if (!ParseLine(line, entry) || !Contains(entry.mountPoint, path)) continue;
        // A later entry on the same mount point hides the earlier one.
        if (!found || entry.mountPoint.size() >= best.mountPoint.size()) {
            best = entry;
            found = true;
        }
    }
    if (!found) return DriveKind::Missing;
    if (OneOf(kNetworkTypes, best.type)) return DriveKind::Network;
    // Read-only in either the mount's own options or the superblock's options makes the mount
    // Other.
    if (OneOf(kVolatileTypes, best.type) || HasOption(best.options, "ro") ||
        HasOption(best.superOptions, "ro")) {
        return DriveKind::Other;
    }
    return DriveKind::Fixed;
}

std::string NearestExistingDirectory(const std::string& path) {
    std::error_code ec;
    // "." and ".." are removed first, then components are dropped from the end until an existing
    // path is found; reaching the root or an empty path without one gives an empty result.
    fs::path current = fs::path(path).lexically_normal();
    while (!fs::exists(current, ec)) {
        if (!current.has_relative_path()) return "";
        current = current.parent_path();
    }
    // Symbolic links are resolved, so the result compares with the mount points on the real path.
    const fs::path resolved = fs::canonical(current, ec);
    if (ec) return "";
    return resolved.string();
}

}  // namespace qv::setup
