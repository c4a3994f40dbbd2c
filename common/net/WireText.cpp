// The bare-LF dot guard for message bytes sent by POP3 and SMTP.
#include "net/WireText.h"

namespace qv {

namespace {

// The index of the next LF in `text` from `from` on that has no CR before it and a "." after it.
std::size_t FindBareLineFeedDot(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("\n.", from); at != std::string_view::npos;
         at = text.find("\n.", at + 1)) {
        if (at == 0 || text[at - 1] != '\r') return at;
    }
    return std::string_view::npos;
}

}  // namespace

CWireText::CWireText(std::string_view stored) : view_(stored) {
    std::size_t at = FindBareLineFeedDot(stored, 0);
    if (at == std::string_view::npos) return;
    guarded_.reserve(stored.size() + 16);
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = FindBareLineFeedDot(stored, at + 1)) {
        guarded_.append(stored.substr(copied, at - copied));
        guarded_.append("\r\n..");
        copied = at + 2;
    }
    guarded_.append(stored.substr(copied));
    view_ = guarded_;
}

}  // namespace qv
