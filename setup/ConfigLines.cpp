// Normalised configuration lines and their case-insensitive lookup.
#include "ConfigLines.h"

#include "SetupFiles.h"
#include "text/TextCase.h"

namespace qv::setup {

namespace {

// The cast to unsigned char makes bytes from 128 upward, such as UTF-8 sequences, count as
// ordinary characters; only codes 0 to 32 and 127 are trimmed.
bool IsControlOrBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code <= ' ' || code == 0x7F;
}

}  // namespace

std::string_view TrimControl(std::string_view text) {
    while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsControlOrBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string CConfigLines::Normalise(std::string_view line) {
    const std::string_view trimmed = TrimControl(line);
    const auto colon = trimmed.find(':');
    // Comments, lines without ":", and lines that start with ":" come back only trimmed. A
    // "#Port:..." line therefore keeps "#Port" as its key, and Find never matches it.
    if (trimmed.empty() || trimmed.front() == '#' || colon == std::string_view::npos ||
        colon == 0) {
        return std::string(trimmed);
    }
    std::string value;
    for (const char c : TrimControl(trimmed.substr(colon + 1))) {
        if (c != '\t') value += c;
    }
    // "  Port :\t\t110\r" becomes "Port:110". Tabs inside the value are dropped as well, while
    // spaces inside it are kept.
    return std::string(TrimControl(trimmed.substr(0, colon))) + ":" + value;
}

bool CConfigLines::Load(const std::string& path) {
    // Cleared before reading, so a failed read leaves no lines.
    lines_.clear();
    raw_.clear();
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    LoadText(text);
    return true;
}

void CConfigLines::LoadText(std::string_view text) {
    lines_.clear();
    raw_.clear();
    // Splits only at LF. The CR of a CR LF line is removed by the trimming, and a final newline
    // adds no empty last line.
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        lines_.push_back(Normalise(line));
        raw_.emplace_back(TrimControl(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::string> CConfigLines::Find(std::string_view key) const {
    std::optional<std::string> found;
    for (const std::string& line : lines_) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (EqualsNoCase(TrimControl(std::string_view(line).substr(0, colon)), key)) {
            // Later matches overwrite earlier ones, so the last line with the key wins.
            found = line.substr(colon + 1);
        }
    }
    return found;
}

}  // namespace qv::setup
