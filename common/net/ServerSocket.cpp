// The command-line reader and the reply sender of one accepted connection.
#include "net/ServerSocket.h"

#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"

namespace qv {

namespace {

// Bytes asked for in each receive while a command line is still incomplete.
constexpr std::size_t kCommandReceiveSize = 512;

}  // namespace

// Always returns Failed, so readers can return its result directly. Ok and TooLong are not
// failures and log nothing.
ReadResult ReportReadFailure(ReadStatus status, const char* errorText, const char* closedText) {
    switch (status) {
        case ReadStatus::Error:
            ServiceLog().LogError(errorText);
            break;
        case ReadStatus::Closed:
            if (closedText != nullptr) ServiceLog().LogError(closedText);
            break;
        case ReadStatus::TimedOut:
            // A time-out is logged as information, not as an error.
            ServiceLog().LogInfo(kLogReceiveTimedOut);
            break;
        case ReadStatus::Ok:
        case ReadStatus::TooLong:
            break;
    }
    return ReadResult::Failed;
}

ReadResult CServerSocket::ReadCommandLine(std::string& line) {
    // ReadLine discards an over-long line up to its LF, so the session can refuse it and keep
    // reading.
    const ReadStatus status = buffer_.ReadLine(line, kCommandReceiveSize, kMaxLineLength);
    if (status == ReadStatus::Ok) return ReadResult::Ok;
    if (status == ReadStatus::TooLong) return ReadResult::TooLong;
    // No closed text is given, so a peer that disconnects between commands is not logged.
    return ReportReadFailure(status, kLogCommandReceiveError, nullptr);
}

ssize_t CServerSocket::SendText(std::string_view text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t count = Send(text.data() + sent, text.size() - sent, 0);
        // A send that returns 0 or fails gives -1, even when part of the text has already gone
        // out.
        if (count <= 0) return -1;
        sent += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(sent);
}

}  // namespace qv
