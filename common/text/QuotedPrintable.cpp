// Quoted-printable decoding of message bodies.
#include "text/QuotedPrintable.h"

#include <cstring>

namespace qv {
namespace {

// A character that is no hexadecimal digit counts as all bits set.
unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return ~0U;
}

// Decodes text[from..size) in place; returns the length up to the end of the decoded part.
std::size_t DecodeInPlace(char* text, std::size_t size, std::size_t from) {
    const std::string_view whole(text, size);
    const std::string_view in = whole.substr(0, whole.find('\0', from));
    // The write position never passes the read position: every step writes at most as many
    // bytes as it reads.
    std::size_t out = from;
    std::size_t pos = from;
    while (pos < in.size()) {
        const char c = in[pos];
        if (c != '=') {
            // Move the run up to the next "=" in one step.
            const auto next = in.find('=', pos);
            const auto end = next == std::string_view::npos ? in.size() : next;
            if (out != pos) std::memmove(text + out, text + pos, end - pos);
            out += end - pos;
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
            text[out++] = static_cast<char>(((HexValue(rest[0]) << 4) | HexValue(rest[1])) & 0xFF);
            pos += 3;
        }
    }
    return out;
}

}  // namespace

std::string QuotedPrintableDecode(std::string_view text) {
    std::string out(text.substr(0, text.find('\0')));
    QuotedPrintableDecodeInPlace(out);
    return out;
}

void QuotedPrintableDecodeInPlace(std::string& text, std::size_t from) {
    text.resize(DecodeInPlace(text.data(), text.size(), from));
}

void QuotedPrintableDecodeInPlace(CMessageBuffer& text, std::size_t from) {
    text.Resize(DecodeInPlace(text.Data(), text.Size(), from));
}

}  // namespace qv
