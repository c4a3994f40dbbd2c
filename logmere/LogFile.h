// CLogFile: appends each received syslog entry, time-stamped, as one line to the log file.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace qv::logmere {

// "2026-12-12 14:03:09 <30> Pellar: message\n"; line ends and other control characters of the
// entry become blanks, so that one entry is always one line.
std::string FormatEntry(std::string_view datagram, std::time_t when);

class CLogFile {
  public:
    explicit CLogFile(std::string path) : path_(std::move(path)) {}

    // Opens the file for appending (created if missing), writes the line and closes it again,
    // so that a rotated file is picked up at the next entry. False when it cannot be written.
    bool Append(std::string_view datagram, std::time_t when) const;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace qv::logmere
