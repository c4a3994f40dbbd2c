// The SMTP receiver's DATA and BDAT readers.
#include "SmtpReaders.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "SmtpTexts.h"
#include "log/ServiceLog.h"

namespace qv::hollin {

namespace {

constexpr std::size_t kDataReceiveSize = 10240;
constexpr std::size_t kChunkReceiveSize = 65536;  // most bytes asked for at once in a chunk
constexpr std::string_view kEndMarker = "\r\n.\r\n";

// Appends bytes to data without letting it grow past the limit (0: no limit); false when
// something was cut off.
bool AppendLimited(CMessageBuffer& data, std::string_view bytes, std::size_t sizeLimit) {
    if (sizeLimit == 0) {
        data.Append(bytes);
        return true;
    }
    const std::size_t room = data.Size() < sizeLimit ? sizeLimit - data.Size() : 0;
    data.Append(bytes.substr(0, room));
    return bytes.size() <= room;
}

// Appends DATA bytes with every bare LF (no CR before it) written as CR LF, and a "." that
// follows one doubled: a peer that takes a bare LF for a line end must see in the stored file
// the lines this receiver saw, and never a line "." that ends the message early.
class CLineEndNormalizer {
  public:
    // Appends the normalized bytes (limited as AppendLimited does); false when cut off.
    bool Append(CMessageBuffer& data, std::string_view bytes, std::size_t sizeLimit) {
        if (!afterBareLineFeed_ && !HasBareLineFeed(bytes)) {
            Remember(bytes);
            return AppendLimited(data, bytes, sizeLimit);
        }
        scratch_.clear();
        for (const char c : bytes) {
            if (c == '\n' && !afterCarriageReturn_) {
                scratch_ += "\r\n";
                afterBareLineFeed_ = true;
                afterCarriageReturn_ = false;
                continue;
            }
            if (c == '.' && afterBareLineFeed_) scratch_ += '.';
            scratch_ += c;
            afterBareLineFeed_ = false;
            afterCarriageReturn_ = c == '\r';
        }
        return AppendLimited(data, scratch_, sizeLimit);
    }

  private:
    bool HasBareLineFeed(std::string_view bytes) const {
        for (auto at = bytes.find('\n'); at != std::string_view::npos;
             at = bytes.find('\n', at + 1)) {
            if (at == 0 ? !afterCarriageReturn_ : bytes[at - 1] != '\r') return true;
        }
        return false;
    }
    void Remember(std::string_view bytes) {
        if (!bytes.empty()) afterCarriageReturn_ = bytes.back() == '\r';
    }

    bool afterCarriageReturn_ = false;  // the last byte appended was a CR
    bool afterBareLineFeed_ = false;    // the last byte appended was a bare LF
    std::string scratch_;
};

// Finds the end of the DATA marker CR LF "." CR LF across receives. `matched` counts the
// marker bytes seen at the end of what was scanned before; returns the offset just past the
// marker, or npos with `matched` updated.
std::size_t FindEndMarker(std::string_view bytes, int& matched) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (matched == 0) {
            const void* cr = std::memchr(bytes.data() + i, '\r', bytes.size() - i);
            if (cr == nullptr) return std::string_view::npos;
            i = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        }
        const char c = bytes[i++];
        if (c == kEndMarker[static_cast<std::size_t>(matched)]) {
            if (++matched == static_cast<int>(kEndMarker.size())) return i;
        } else {
            matched = c == '\r' ? 1 : 0;
        }
    }
    return std::string_view::npos;
}

// Runs one append to the message. When memory runs out, the message is dropped and false comes
// back: the reader still takes the rest of the data off the connection, so that none of its
// bytes is read as a command.
template <typename Append>
bool Stored(CMessageBuffer& data, Append append) {
    try {
        append();
        return true;
    } catch (const std::bad_alloc&) {
        data.Clear();
        return false;
    }
}

}  // namespace

ReadResult ReadData(CServerSocket& connection, CMessageBuffer& data, std::size_t sizeLimit) {
    CConnectionBuffer& buffer = connection.Buffer();
    // The DATA command line's own CR LF starts the marker, so "." CR LF at once ends the data.
    int matched = 2;
    const std::size_t startSize = data.Size();
    std::size_t received = 0;
    bool complete = true;
    bool stored = true;  // false once memory ran out
    CLineEndNormalizer normalizer;
    const auto start = Clock::now();
    for (;;) {
        const std::string_view pending = buffer.Pending();
        const std::size_t end = FindEndMarker(pending, matched);
        const std::string_view taken = pending.substr(0, end);
        received += taken.size();
        stored = stored && Stored(data, [&] {
                     complete = normalizer.Append(data, taken, sizeLimit) && complete;
                 });
        buffer.Consume(taken.size());
        if (end != std::string_view::npos) break;
        const ReadStatus status =
            buffer.Fill(kDataReceiveSize, buffer.TransferDeadline(start, received));
        if (status != ReadStatus::Ok)
            return ReportReadFailure(status, kLogDataReceiveError, kLogDataClosed);
    }
    // The end line is read: the session may now answer the failed allocation.
    if (!stored) throw std::bad_alloc();
    if (received == kEndMarker.size() - 2) {
        // An empty message: give it the whole marker, so that removing 5 bytes leaves nothing.
        data.Resize(std::min(data.Size(), startSize));
        complete = AppendLimited(data, kEndMarker, sizeLimit);
    }
    return complete ? ReadResult::Ok : ReadResult::TooLong;
}

ReadResult ReadChunk(CServerSocket& connection, CMessageBuffer& data, long long size,
                     std::size_t sizeLimit) {
    if (size < 0) {
        ServiceLog().LogError(kLogDataNoMemory);
        return ReadResult::Failed;
    }
    CConnectionBuffer& buffer = connection.Buffer();
    auto missing = static_cast<unsigned long long>(size);
    bool complete = true;
    bool stored = true;  // false once memory ran out
    const auto start = Clock::now();
    for (;;) {
        const std::string_view pending = buffer.Pending();
        const std::size_t take =
            static_cast<std::size_t>(std::min<unsigned long long>(missing, pending.size()));
        stored = stored && Stored(data, [&] {
                     complete = AppendLimited(data, pending.substr(0, take), sizeLimit) && complete;
                 });
        buffer.Consume(take);
        missing -= take;
        if (missing == 0) break;
        const auto ask =
            static_cast<std::size_t>(std::min<unsigned long long>(missing, kChunkReceiveSize));
        const auto received =
            static_cast<std::size_t>(static_cast<unsigned long long>(size) - missing);
        const ReadStatus status = buffer.Fill(ask, buffer.TransferDeadline(start, received));
        if (status != ReadStatus::Ok)
            return ReportReadFailure(status, kLogDataReceiveError, kLogDataClosed);
    }
    // The whole chunk is read: the session may now answer the failed allocation.
    if (!stored) throw std::bad_alloc();
    return complete ? ReadResult::Ok : ReadResult::TooLong;
}

}  // namespace qv::hollin
