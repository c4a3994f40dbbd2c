// A connection for tests, benchmarks and fuzz targets: each Receive returns (part of) the next
// scripted piece and records the length asked for; every Send is recorded and can be made to fail.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/ServerSocket.h"

namespace qv::test {

class CScriptedSocket : public CServerSocket {
  public:
    // After the pieces run out, a receive reports end (0), an error (-1, EIO) or a time-out.
    enum class End { Closed, Error, TimedOut };

    explicit CScriptedSocket(std::vector<std::string> pieces = {}, End end = End::Closed)
        : pieces_(pieces.begin(), pieces.end()), end_(end) {}

    void AddChunk(std::string piece) { pieces_.push_back(std::move(piece)); }

    ssize_t Receive(void* buffer, size_t length, int /*flags*/) override {
        asked.push_back(length);
        if (pieces_.empty()) return Finish();
        std::string& piece = pieces_.front();
        const size_t count = std::min(length, piece.size());
        std::memcpy(buffer, piece.data(), count);
        piece.erase(0, count);
        if (piece.empty()) pieces_.pop_front();
        return static_cast<ssize_t>(count);
    }

    ssize_t Send(const void* buffer, size_t length, int /*flags*/) override {
        if (sendsBeforeFailure >= 0 && static_cast<int>(sends.size()) >= sendsBeforeFailure) {
            errno = EPIPE;
            return -1;
        }
        sends.emplace_back(static_cast<const char*>(buffer), length);
        return static_cast<ssize_t>(length);
    }

    // Everything sent so far, joined.
    std::string Sent() const {
        std::string all;
        for (const std::string& send : sends) all += send;
        return all;
    }

    std::vector<size_t> asked;       // length of every Receive call
    std::vector<std::string> sends;  // every successful Send
    int sendsBeforeFailure = -1;     // sends that succeed before all fail; -1: none fails

  private:
    ssize_t Finish() const {
        if (end_ == End::Closed) return 0;
        errno = end_ == End::Error ? EIO : EAGAIN;
        return -1;
    }

    std::deque<std::string> pieces_;
    End end_;
};

}  // namespace qv::test
