// Where one SMTP reply ends: single lines and "ddd-" continued multi-line replies.
#include "SmtpReply.h"

#include "text/Atoi.h"

namespace qv::sendle {

namespace {

constexpr std::size_t kCodeLength = 3;

bool HasCode(std::string_view line) {
    if (line.size() < kCodeLength) return false;
    for (std::size_t i = 0; i < kCodeLength; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    return true;
}

// A line (without its LF) that may stand in a well-formed reply whose code is `code`.
bool IsWellFormedLine(std::string_view line, std::string_view code, bool last) {
    if (!line.ends_with('\r')) return false;
    line.remove_suffix(1);
    if (!HasCode(line) || line.substr(0, kCodeLength) != code) return false;
    if (line.size() == kCodeLength) return last;
    return line[kCodeLength] == (last ? ' ' : '-');
}

}  // namespace

ReplyScan ScanReply(std::string_view pending) {
    std::size_t lineStart = 0;
    bool wellFormed = HasCode(pending);
    const std::string_view code = pending.substr(0, kCodeLength);
    for (;;) {
        const std::size_t lf = pending.find('\n', lineStart);
        if (lf == pending.npos) return {};
        const std::string_view line = pending.substr(lineStart, lf - lineStart);
        const bool continued = line.size() >= 4 && line[3] == '-';
        wellFormed = wellFormed && IsWellFormedLine(line, code, !continued);
        if (!continued) return {lf + 1, wellFormed};
        lineStart = lf + 1;
    }
}

int ReplyCode(std::string_view reply) {
    return AtoiInt(reply);
}

}  // namespace qv::sendle
