// Pending bytes of one connection and the line splitter every command reader shares.
#include "net/ConnectionBuffer.h"

#include <cerrno>

namespace qv {

namespace {

constexpr std::string_view kLineWhiteSpace = " \t\r\n";
constexpr std::size_t kBytesPerExtraSecond = 8192;

void StripTrailingWhiteSpace(std::string& line) {
    const auto last = line.find_last_not_of(kLineWhiteSpace);
    line.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace

Deadline CConnectionBuffer::TransferDeadline(Clock::time_point start, std::size_t bytes) const {
    const int timeout = socket_.ReceiveTimeoutSeconds();
    if (timeout <= 0) return std::nullopt;
    return start + std::chrono::seconds(timeout) +
           std::chrono::milliseconds(bytes * 1000 / kBytesPerExtraSecond);
}

ReadStatus CConnectionBuffer::Fill(std::size_t maxBytes, Deadline deadline) {
    // Drop consumed bytes once they are the larger part, so appending stays linear.
    if (start_ > 0 && start_ >= bytes_.size() / 2) {
        bytes_.erase(0, start_);
        start_ = 0;
    }
    // The receive time-out is shortened only when the deadline is nearer than it.
    bool shortened = false;
    if (deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return ReadStatus::TimedOut;
        if (left < std::chrono::seconds(socket_.ReceiveTimeoutSeconds()))
            shortened = socket_.ShortenReceiveTimeout(left);
    }
    const std::size_t oldSize = bytes_.size();
    bytes_.resize(oldSize + maxBytes);
    const ssize_t count = socket_.Receive(bytes_.data() + oldSize, maxBytes, 0);
    const int receiveError = errno;
    if (shortened) socket_.RestoreReceiveTimeout();
    bytes_.resize(oldSize + (count > 0 ? static_cast<std::size_t>(count) : 0));
    if (count > 0) return ReadStatus::Ok;
    if (count == 0) return ReadStatus::Closed;
    if (receiveError == EAGAIN || receiveError == EWOULDBLOCK) return ReadStatus::TimedOut;
    return ReadStatus::Error;
}

void CConnectionBuffer::Consume(std::size_t count) {
    start_ += std::min(count, bytes_.size() - start_);
    if (start_ == bytes_.size()) {
        bytes_.clear();
        start_ = 0;
    }
}

ReadStatus CConnectionBuffer::ReadLine(std::string& line, std::size_t receiveSize,
                                       std::size_t maxLength) {
    line.clear();
    std::size_t scanned = 0;  // pending bytes already known to hold no LF
    bool discarding = false;  // the line is over the bound: skip to its LF
    Deadline deadline;        // set at the line's first byte
    for (;;) {
        const std::string_view pending = Pending();
        if (!deadline && !pending.empty()) deadline = TransferDeadline(Clock::now(), 0);
        const auto lineFeed = pending.find('\n', scanned);
        if (lineFeed != std::string_view::npos) {
            std::size_t length = lineFeed;
            if (length > 0 && pending[length - 1] == '\r') --length;
            if (discarding || length > maxLength) {
                Consume(lineFeed + 1);
                return ReadStatus::TooLong;
            }
            line.assign(pending.substr(0, lineFeed + 1));
            Consume(lineFeed + 1);
            StripTrailingWhiteSpace(line);
            return ReadStatus::Ok;
        }
        if (pending.size() > maxLength + 1) {
            discarding = true;
            Consume(pending.size());
            scanned = 0;
        } else {
            scanned = pending.size();
        }
        const ReadStatus status = Fill(receiveSize, deadline);
        if (status != ReadStatus::Ok) return status;
    }
}

}  // namespace qv
