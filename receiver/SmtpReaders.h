// The SMTP receiver's message readers: DATA up to its end line, and BDAT chunks of a given
// size, both on the connection's pending bytes so that what follows waits for the next command.
#pragma once

#include <cstddef>

#include "net/ServerSocket.h"
#include "store/MessageBuffer.h"

namespace qv::hollin {

// Appends message data up to and including the end line to data: on Ok the data ends with the
// 5-byte marker CR LF "." CR LF (an empty message, "." CR LF right at the start, gives the
// marker alone), so removing the last 5 bytes leaves the message. Bytes after the end line
// stay for the next command. A bare LF (no CR before it) is appended as CR LF, with a "." after
// it doubled; only CR LF "." CR LF ends the data. With sizeLimit > 0 the data stops growing at
// sizeLimit bytes but the reader still reads to the end line and then returns TooLong. Logs
// "socket error while receiving DATA" or "no data received" when it fails. When memory runs
// out, the data is emptied, the rest is still read up to the end line, and then
// std::bad_alloc is thrown; ReadChunk does the same with the rest of its chunk.
ReadResult ReadData(CServerSocket& connection, CMessageBuffer& data, std::size_t sizeLimit = 0);

// Appends exactly size bytes (a BDAT chunk), taking pending bytes first and receiving no more
// than the missing count; size 0 is Ok at once, a negative size fails with "not enough memory
// to receive mail". With sizeLimit > 0, data stops growing at sizeLimit (the chunk is still
// read whole) and the result is TooLong.
ReadResult ReadChunk(CServerSocket& connection, CMessageBuffer& data, long long size,
                     std::size_t sizeLimit = 0);

}  // namespace qv::hollin
