// Where one SMTP reply ends in the bytes received so far, and whether it is well formed.
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::sendle {

// A reply is one line, or lines "ddd-text" followed by a last line "ddd text"; it ends with
// the LF of its last line. Replies longer than this are refused (memory stays bounded);
// the standard allows 512 bytes per line and real multi-line replies stay far below it.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{64} * 1024;

struct ReplyScan {
    std::size_t length = 0;  // through the LF of the last line; 0 while it has not arrived
    // Every line ends in CR LF, every line carries the code of the first, and the last line
    // is the code alone or the code, a space and text. A reply that is not well formed
    // counts as no reply at all, whatever number it begins with.
    bool wellFormed = false;
};

// The first reply in `pending`.
ReplyScan ScanReply(std::string_view pending);

// Length of the first complete reply in `pending` (through its last LF), 0 when the reply
// has not fully arrived yet.
inline std::size_t CompleteReplyLength(std::string_view pending) {
    return ScanReply(pending).length;
}

// The reply code as atoi reads the reply text (0 when it has none).
int ReplyCode(std::string_view reply);

}  // namespace qv::sendle
