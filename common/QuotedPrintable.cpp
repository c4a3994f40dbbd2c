// Quoted-printable decoding of message bodies.
#include "QuotedPrintable.h"

namespace qv {
namespace {

// A character that is no hexadecimal digit counts as all bits set.
unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return ~0U;
}

}  // namespace

std::string QuotedPrintableDecode(std::string_view text) {
    const std::string_view in = text.substr(0, text.find('\0'));
    std::string out;
    out.reserve(in.size());
    std::size_t pos = 0;
    while (pos < in.size()) {
        const char c = in[pos];
        if (c != '=') {
            // Copy the run up to the next "=" in one step.
            const auto next = in.find('=', pos);
            const auto end = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(pos, end - pos));
            pos = end;
            continue;
        }
        const std::string_view rest = in.substr(pos + 1);
        if (rest.starts_with('\n')) {
            pos += 2;
        } else if (rest.starts_with("\r\n")) {
            pos += 3;
        } else if (rest.size() < 2) {
            break;
        } else {
            out += static_cast<char>(((HexValue(rest[0]) << 4) | HexValue(rest[1])) & 0xFF);
            pos += 3;
        }
    }
    return out;
}

}  // namespace qv
