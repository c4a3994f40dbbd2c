// CServerSocket: an accepted connection with the command-line reader and the reply sender; the
// SMTP receiver adds its DATA and BDAT readers on the same buffer.
#pragma once

#include <string>
#include <string_view>

#include "net/BaseSocket.h"
#include "net/ConnectionBuffer.h"

namespace qv {

// Outcome of a reader: Ok; Failed (receive error, peer closed or time-out: end the session);
// TooLong (over-long command line, or data over the size limit: refuse and go on).
enum class ReadResult { Ok, Failed, TooLong };

// The end of a failed read: logs errorText on a receive error, closedText (when given) when
// the peer closed, an information entry on a time-out; returns Failed.
ReadResult ReportReadFailure(ReadStatus status, const char* errorText, const char* closedText);

class CServerSocket : public CBaseSocket {
  public:
    CServerSocket() : buffer_(*this) {}

    // One command line without trailing white space. Logs "socket error while receiving
    // command" on a receive error, nothing when the peer closed, an information entry on a
    // time-out. TooLong: the line was over 4096 bytes and has been skipped up to its LF.
    ReadResult ReadCommandLine(std::string& line);

    // Sends the whole text (looping over partial sends): its length, or -1 on error.
    ssize_t SendText(std::string_view text);

    // For readers of their own (the POP3 command reader, the SMTP DATA and BDAT readers): the
    // shared pending bytes.
    CConnectionBuffer& Buffer() { return buffer_; }

  private:
    CConnectionBuffer buffer_;
};

}  // namespace qv
