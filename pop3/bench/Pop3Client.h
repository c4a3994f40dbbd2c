// A minimal blocking POP3 client for the benchmark: one connection, status lines and
// multi-line answers read through one buffer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace qv::pellar::bench {

class CPop3Client {
  public:
    explicit CPop3Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = fd_ >= 0 &&
              ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              StatusOk();
    }
    ~CPop3Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    CPop3Client(const CPop3Client&) = delete;
    CPop3Client& operator=(const CPop3Client&) = delete;

    bool Ok() const { return ok_; }

    bool Login(const std::string& user, const std::string& password) {
        return Command("USER " + user) && Command("PASS " + password);
    }
    // A command answered by one status line.
    bool Command(const std::string& line) { return ok_ && SendLine(line) && StatusOk(); }
    // A command answered by a status line and a multi-line body; returns the body's size
    // (terminator excluded), or -1.
    long long MultiLine(const std::string& line) {
        if (!Command(line)) return -1;
        if (!Fill(3)) return -1;
        if (buffer_.starts_with(".\r\n")) {  // an empty body
            buffer_.erase(0, 3);
            return 0;
        }
        return ReadThrough("\r\n.\r\n");
    }

  private:
    bool SendLine(const std::string& line) {
        const std::string text = line + "\r\n";
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    bool StatusOk() {
        ok_ = ReadThrough("\r\n") >= 3 && status_.starts_with("+OK");
        return ok_;
    }
    // Receives until the buffer holds at least `count` bytes.
    bool Fill(std::size_t count) {
        while (buffer_.size() < count) {
            char chunk[65536];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }
    // Reads through the marker and drops what it read; returns the length before the marker
    // (its first bytes are kept in status_), or -1.
    long long ReadThrough(std::string_view marker) {
        std::size_t searchFrom = 0;
        for (;;) {
            const auto end = std::string_view(buffer_).find(marker, searchFrom);
            if (end != std::string_view::npos) {
                status_.assign(buffer_, 0, std::min<std::size_t>(end, 16));
                buffer_.erase(0, end + marker.size());
                return static_cast<long long>(end);
            }
            searchFrom = buffer_.size() >= marker.size() ? buffer_.size() - marker.size() + 1 : 0;
            if (!Fill(buffer_.size() + 1)) return -1;
        }
    }

    int fd_ = -1;
    bool ok_ = false;
    std::string buffer_;
    std::string status_;
};

}  // namespace qv::pellar::bench
