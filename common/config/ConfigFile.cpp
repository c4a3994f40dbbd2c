// Configuration file reader: "Key: value" lines into a case-sensitive map.
#include "config/ConfigFile.h"

#include <cstdlib>

#include "store/LockedFile.h"
#include "text/Atoi.h"

namespace qv {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    // A side that is only white space trims to empty, so " : x" stores the key "" with value "x".
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string ConfigDirectory(const char* variable) {
    const char* value = std::getenv(variable);
    // An unset variable gives an empty text, which LoadFromConfigDir takes as no directory.
    return value ? value : "";
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // A "/" is added only when missing, so "etc" and "etc/" both give "etc/a.cfg"; an empty
    // directory leaves the bare name.
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

bool CConfigFile::LoadFromConfigDir(const std::string& fileName, const char* variable) {
    const std::string directory = ConfigDirectory(variable);
    // Without this check the bare file name would be opened relative to the current directory.
    if (directory.empty()) return false;
    return Load(JoinPath(directory, fileName));
}

bool CConfigFile::Load(const std::string& path) {
    // Other readers may share the file; one that holds it for writing makes it unreadable.
    CLockedFile file;
    // A file that cannot be opened leaves the map as it was.
    if (!file.OpenForRead(path, ShareMode::Shared, nullptr)) return false;
    std::string text;
    if (!file.ReadAll(text, nullptr)) {
        // Keep the lines read completely, as a reader interrupted mid-file would.
        const auto lastLineEnd = text.rfind('\n');
        // Example: a partial read of "A: 1\nB: 2" that stopped at "A: 1\nB:" keeps only "A: 1";
        // text with no "\n" adds nothing, and the result is still false.
        LoadFromText(lastLineEnd == std::string::npos ? "" : text.substr(0, lastLineEnd));
        return false;
    }
    LoadFromText(text);
    return true;
}

void CConfigFile::LoadFromText(std::string_view text) {
    while (!text.empty()) {
        // A last line without "\n" is still added; text ending in "\n" stops here without an empty
        // extra line.
        const auto end = text.find('\n');
        AddLine(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

void CConfigFile::AddLine(std::string_view line) {
    // A "#" after leading blanks is not a comment: "  # x: y" stores the key "# x".
    if (line.empty() || line.front() == '#') return;  // only the very first character counts
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    // Only the first colon splits, so "Host: a:25" gives the value "a:25"; a repeated key
    // overwrites the earlier value.
    values_[std::string(Trim(line.substr(0, colon)))] = std::string(Trim(line.substr(colon + 1)));
}

std::string CConfigFile::GetString(const std::string& key, const std::string& defaultValue) const {
    const auto found = values_.find(key);
    return found == values_.end() ? defaultValue : found->second;
}

int CConfigFile::GetInt(const std::string& key, int defaultValue) const {
    const auto found = values_.find(key);
    // A present value without digits gives 0, not the default.
    return found == values_.end() ? defaultValue : AtoiInt(found->second);
}

std::vector<std::string> CConfigFile::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) keys.push_back(entry.first);
    return keys;
}

void CConfigFile::GetList(const std::string& key, std::vector<std::string>& list,
                          const std::string& defaultValue) const {
    const std::string value = GetString(key, defaultValue);
    std::string_view rest(value);
    for (;;) {
        const auto comma = rest.find(',');
        // "a,,b" gives "a", "" and "b"; a trailing comma adds an empty last piece.
        list.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) return;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace qv
