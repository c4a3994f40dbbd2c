// CFileDescriptor: owns one open descriptor (an eventfd, an inotify instance, ...) and closes
// it when it goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace qv {

class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd = -1) : fd_(fd) {}
    ~CFileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    CFileDescriptor(CFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace qv
