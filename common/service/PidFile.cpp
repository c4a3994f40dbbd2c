// The PID file "<service>.pid" in the configuration directory.
#include "service/PidFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace qv {

CPidFile::CPidFile(const std::string& serviceName) : CPidFile(serviceName, ConfigDirectory()) {}

CPidFile::CPidFile(const std::string& serviceName, const std::string& directory) {
    if (directory.empty()) return;
    const std::string path = JoinPath(directory, serviceName + ".pid");
    // Opened without truncation: a file another running instance holds must not be emptied.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const std::string pid = std::to_string(::getpid());
    if (::ftruncate(fd, 0) != 0 ||
        ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        ::unlink(path.c_str());
        ::close(fd);
        return;
    }
    fd_ = fd;
    path_ = path;
}

CPidFile::~CPidFile() {
    if (fd_ < 0) return;
    // Deleted while still locked, so no other instance can take it over in between.
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace qv
