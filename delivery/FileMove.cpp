// Moving a failed queue file into the error directory: never replacing, never racing a writer.
#include "FileMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "MessageFile.h"

namespace qv::sortwell {
namespace {

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Holds the source's lock for the time of the move, so that a file another program still
// holds is left alone. A file that cannot be opened at all is moved without the lock.
class CMoveLock {
  public:
    explicit CMoveLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) heldElsewhere_ = errno == EWOULDBLOCK;
    }
    ~CMoveLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    CMoveLock(const CMoveLock&) = delete;
    CMoveLock& operator=(const CMoveLock&) = delete;
    bool HeldElsewhere() const { return heldElsewhere_; }

  private:
    int fd_;
    bool heldElsewhere_ = false;
};

// File systems without RENAME_NOREPLACE get the same guarantee from link, which fails on a
// taken name, and unlink.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

bool MoveWithoutReplace(const std::string& from, const std::string& to) {
    CMoveLock lock(from);
    if (lock.HeldElsewhere()) return false;
    if (!RenameNoReplace(from, to)) return false;
    SyncDirectory(ParentOf(to));
    SyncDirectory(ParentOf(from));
    return true;
}

}  // namespace qv::sortwell
