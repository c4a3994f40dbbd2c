// Where one SMTP reply ends: single lines and "ddd-" continued multi-line replies.
#include "SmtpReply.h"

#include "Atoi.h"

namespace qv::sendle {

std::size_t CompleteReplyLength(std::string_view pending) {
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t lf = pending.find('\n', lineStart);
        if (lf == pending.npos) return 0;
        const std::string_view line = pending.substr(lineStart, lf - lineStart);
        const bool continued = line.size() >= 4 && line[3] == '-';
        if (!continued) return lf + 1;
        lineStart = lf + 1;
    }
}

int ReplyCode(std::string_view reply) {
    return AtoiInt(reply);
}

}  // namespace qv::sendle
