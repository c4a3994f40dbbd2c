// Appending time-stamped syslog entries to the collector's log file.
#include "LogFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace qv::logmere {

std::string FormatEntry(std::string_view datagram, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    std::string line = stamp;
    for (const char c : datagram) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    line += '\n';
    return line;
}

bool CLogFile::Append(std::string_view datagram, std::time_t when) const {
    const std::string line = FormatEntry(datagram, when);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return false;
    // One write per entry: O_APPEND keeps concurrent writers' lines whole.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written;
}

}  // namespace qv::logmere
