// A CServerSocket whose receives come from a script of byte pieces, for reader tests and
// benchmarks: each Receive returns (part of) the next piece and records the length asked for.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ServerSocket.h"

namespace qv::test {

class CScriptedSocket : public CServerSocket {
  public:
    // After the pieces run out, a receive reports end (0), an error (-1, EIO) or a time-out.
    enum class End { Closed, Error, TimedOut };

    explicit CScriptedSocket(std::vector<std::string> pieces, End end = End::Closed)
        : pieces_(pieces.begin(), pieces.end()), end_(end) {}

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

    std::vector<size_t> asked;  // length of every Receive call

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
