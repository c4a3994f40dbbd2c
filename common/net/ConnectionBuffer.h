// CConnectionBuffer: the bytes received on one connection and not yet used; every reader of
// the connection takes from it, so bytes after a line end wait for the next read.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/SyncSocket.h"

namespace qv {

// Longest line (bytes before its LF) a line reader returns whole.
inline constexpr std::size_t kMaxLineLength = 4096;

enum class ReadStatus {
    Ok,        // a line (or the data asked for) was read
    TooLong,   // line over the bound (discarded up to its LF), or data over a size limit
    Closed,    // the peer closed the connection
    Error,     // the receive failed
    TimedOut,  // the receive time-out expired
};

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

class CConnectionBuffer {
  public:
    explicit CConnectionBuffer(CSyncSocket& socket) : socket_(socket) {}

    // One Receive of at most maxBytes, appended to the pending bytes. With a deadline the
    // receive waits no longer than until then (TimedOut once it has passed).
    ReadStatus Fill(std::size_t maxBytes, Deadline deadline = {});

    // The deadline of a transfer that began at `start` and has brought `bytes` so far: the
    // socket's receive time-out plus one second for every 8 KiB, so that an honest slow
    // sender gets through and a client that trickles a byte now and then cannot hold a session
    // for ever. None when the socket has no receive time-out.
    Deadline TransferDeadline(Clock::time_point start, std::size_t bytes) const;

    // Bytes received and not yet consumed.
    std::string_view Pending() const { return std::string_view(bytes_).substr(start_); }
    void Consume(std::size_t count);

    // One line up to its LF, without its trailing white space (blanks, tabs, CR, LF), receiving
    // receiveSize bytes at a time when more are needed. A line longer than maxLength is
    // discarded up to and including its LF and reported as TooLong (memory stays bounded).
    // From its first byte on, a line must be complete within the socket's receive time-out.
    ReadStatus ReadLine(std::string& line, std::size_t receiveSize = 512,
                        std::size_t maxLength = kMaxLineLength);

  private:
    CSyncSocket& socket_;
    std::string bytes_;
    std::size_t start_ = 0;  // bytes_[0, start_) are consumed
};

}  // namespace qv
