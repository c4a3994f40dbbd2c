// CServerSocket: an accepted SMTP or POP3 connection, with its readers (command line, DATA, BDAT
// chunk) and the reply sender.
#pragma once

#include <string>
#include <string_view>

#include "net/BaseSocket.h"
#include "net/ConnectionBuffer.h"
#include "store/MessageBuffer.h"

namespace qv {

// Outcome of a reader: Ok; Failed (receive error, peer closed or time-out: end the session);
// TooLong (over-long command line, or data over the size limit: refuse and go on).
enum class ReadResult { Ok, Failed, TooLong };

class CServerSocket : public CBaseSocket {
  public:
    CServerSocket() : buffer_(*this) {}

    // One command line without trailing white space. Logs "socket error while receiving
    // command" on a receive error, nothing when the peer closed, an information entry on a
    // time-out. TooLong: the line was over 4096 bytes and has been skipped up to its LF.
    ReadResult ReadCommandLine(std::string& line);

    // Appends message data up to and including the end line to data: on Ok the data ends with
    // the 5-byte marker CR LF "." CR LF (an empty message, "." CR LF right at the start, gives
    // the marker alone), so removing the last 5 bytes leaves the message. Bytes after the end
    // line stay for the next command. A bare LF (no CR before it) is appended as CR LF, with a
    // "." after it doubled; only CR LF "." CR LF ends the data. With sizeLimit > 0 the data stops
    // growing at sizeLimit bytes but the reader still reads to the end line and then returns
    // TooLong. Logs "socket error while receiving DATA" or "no data received" when it fails.
    ReadResult ReadData(CMessageBuffer& data, std::size_t sizeLimit = 0);

    // Appends exactly size bytes (a BDAT chunk), taking pending bytes first and receiving no
    // more than the missing count; size 0 is Ok at once, a negative size fails with "not
    // enough memory to receive mail". With sizeLimit > 0, data stops growing at sizeLimit (the
    // chunk is still read whole) and the result is TooLong.
    ReadResult ReadChunk(CMessageBuffer& data, long long size, std::size_t sizeLimit = 0);

    // Sends the whole text (looping over partial sends): its length, or -1 on error.
    ssize_t SendText(std::string_view text);

    // For readers of their own (the POP3 command reader): the shared pending bytes.
    CConnectionBuffer& Buffer() { return buffer_; }

  private:
    ReadResult Failure(ReadStatus status, const char* errorText, const char* closedText);

    CConnectionBuffer buffer_;
};

}  // namespace qv
