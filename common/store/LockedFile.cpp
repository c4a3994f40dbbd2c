// Opening message and list files under an advisory flock.
#include "store/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv {

// The source is left at -1 so its destructor closes nothing and the lock stays with this object.
CLockedFile::CLockedFile(CLockedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

CLockedFile& CLockedFile::operator=(CLockedFile&& other) noexcept {
    // The check matters on self-move: Close would release the descriptor and its lock, and the
    // exchange would then fetch the already cleared -1.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

CLockedFile::~CLockedFile() {
    Close();
}

void CLockedFile::Close() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock too
    // Resetting to -1 makes a second Close, or the destructor after Close, a no-op instead of
    // closing a number the process may have reused.
    fd_ = -1;
}

bool CLockedFile::OpenForRead(const std::string& path, ShareMode mode, CFileError* error) {
    return Open(path, mode, 0, error);
}

bool CLockedFile::OpenMessageForRead(const std::string& path, ShareMode mode, CFileError* error) {
    // With O_NOFOLLOW, open fails with ELOOP on a final symbolic link, and FileErrorCauseFromErrno
    // maps ELOOP to BadPath.
    return Open(path, mode, O_NOFOLLOW, error);
}

bool CLockedFile::Open(const std::string& path, ShareMode mode, int extraFlags, CFileError* error) {
    // A reopen first drops the previous descriptor and its lock, so after any failure below the
    // object is closed.
    Close();
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags);
    if (fd < 0) {
        SetFileError(error, errno, path.c_str());
        return false;
    }
    struct stat info {};
    // Directories, FIFOs and devices are refused here and reported as EACCES, which maps to
    // AccessDenied.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        SetFileError(error, EACCES, path.c_str());
        return false;
    }
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK (SharingViolation) instead of
    // waiting for it.
    const int operation = (mode == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd, operation) != 0) {
        // errno is saved before close, which may overwrite it.
        const int err = errno;
        ::close(fd);
        SetFileError(error, err, path.c_str());
        return false;
    }
    // fd_ is set only once the lock is held, so IsOpen() implies the lock is taken.
    fd_ = fd;
    return true;
}

bool CLockedFile::ReadAll(std::string& data, CFileError* error) const {
    data.clear();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        SetFileError(error, errno);
        return false;
    }
    // Size the buffer to the file once; a file that grew meanwhile is read on to its end.
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    char extra[4096];
    for (;;) {
        // Reads fill the pre-sized part first, then go through `extra` and are appended. For
        // example, a file stat'd at 10 bytes that has grown to 12 reads 10 bytes into data, then 2
        // through extra, then 0.
        const bool intoData = have < data.size();
        char* target = intoData ? data.data() + have : extra;
        const std::size_t room = intoData ? data.size() - have : sizeof extra;
        const ssize_t got = ::read(fd_, target, room);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            SetFileError(error, errno);
            data.resize(have);
            return false;
        }
        if (got == 0) break;
        if (!intoData) data.append(extra, static_cast<std::size_t>(got));
        have += static_cast<std::size_t>(got);
    }
    // If the file shrank after fstat, the read returns 0 early and this trims the unread zero
    // bytes.
    data.resize(have);
    return true;
}

bool ReadLockedFile(const std::string& path, ShareMode mode, std::string& data, CFileError* error) {
    CLockedFile file;
    // ReadAll runs only when the open and lock succeeded. The lock is released when `file` is
    // destroyed on return.
    return file.OpenForRead(path, mode, error) && file.ReadAll(data, error);
}

}  // namespace qv
