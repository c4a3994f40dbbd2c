// Where one SMTP reply ends in the bytes received so far.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::sendle {

// A reply is one line, or lines "ddd-text" followed by a last line "ddd text"; it ends with
// the LF of its last line. Replies longer than this are refused (memory stays bounded);
// the standard allows 512 bytes per line and real multi-line replies stay far below it.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{64} * 1024;

// Length of the first complete reply in `pending` (through its last LF), 0 when the reply
// has not fully arrived yet.
std::size_t CompleteReplyLength(std::string_view pending);

// The reply code as atoi reads the reply text (0 when it has none).
int ReplyCode(std::string_view reply);

}  // namespace qv::sendle
