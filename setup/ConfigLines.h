// A configuration file as the setup reads it back: its lines normalised ("Key:value",
// trimmed, tabs dropped from the value) with a lookup that ignores the case of keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::setup {

class CConfigLines {
  public:
    // One line normalised: white space and control characters trimmed at both ends; unless
    // it is a comment, a line with ":" at the second position or later becomes the trimmed
    // key, ":", and the trimmed value without its tabs.
    static std::string Normalise(std::string_view line);

    // Reads and normalises a file (LF or CR LF lines). A missing or unreadable file leaves
    // no lines and returns false.
    bool Load(const std::string& path);
    void LoadText(std::string_view text);

    // The text after the first ":" of the last line whose key equals `key` ignoring case.
    std::optional<std::string> Find(std::string_view key) const;

    const std::vector<std::string>& Lines() const { return lines_; }
    // The same lines only trimmed, for files that are not "Key: value" files.
    const std::vector<std::string>& Raw() const { return raw_; }
    bool Empty() const { return lines_.empty(); }

  private:
    std::vector<std::string> lines_;
    std::vector<std::string> raw_;
};

// White space and control characters removed at both ends.
std::string_view TrimControl(std::string_view text);

}  // namespace qv::setup
