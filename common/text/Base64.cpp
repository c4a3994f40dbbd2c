// Base64 encoding with 72-character LF-ended lines, and lenient decoding.
#include "text/Base64.h"

#include <cstdio>

namespace qv {
namespace {

// The encoder only indexes this table with 6-bit values, 0 to 63. ValueOf searches it, so a
// character's value is its position here.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// After each group, column grows by 4, so a newline follows every 18 groups (54 input bytes). A
// trailing newline appears only when the last group lands exactly on column 72.
constexpr int kLineLength = 72;

// With no NUL, find gives npos and substr keeps the whole text. "ab\0cd" becomes "ab".
std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

bool IsBase64White(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A character outside the alphabet (and "=" where it is no padding) counts as all bits set.
unsigned ValueOf(char c) {
    const auto pos = kAlphabet.find(c);
    // ~0U marks a non-alphabet character. The strict decoder rejects on it, while the lenient
    // decoder lets its set bits flow through the masks into the output bytes.
    return pos == std::string_view::npos ? ~0U : static_cast<unsigned>(pos);
}

}  // namespace

std::string Base64Encode(std::string_view text) {
    const std::string_view in = UpToNul(text);
    std::string out;
    // The reserve is 4 characters per started 3-byte group, plus one newline per 54 input bytes,
    // plus one spare.
    out.reserve((in.size() + 2) / 3 * 4 + in.size() / 54 + 1);
    int column = 0;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // n is the number of real bytes in this group, from 1 to 3. Missing bytes count as zero,
        // and their output places become "=". "M" (0x4D) gives "TQ==".
        const std::size_t n = in.size() - i < 3 ? in.size() - i : 3;
        const unsigned b1 = static_cast<unsigned char>(in[i]);
        const unsigned b2 = n > 1 ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned b3 = n > 2 ? static_cast<unsigned char>(in[i + 2]) : 0;
        out += kAlphabet[b1 >> 2];
        out += kAlphabet[((b1 & 3) << 4) | (b2 >> 4)];
        out += n > 1 ? kAlphabet[((b2 & 15) << 2) | (b3 >> 6)] : '=';
        out += n > 2 ? kAlphabet[b3 & 63] : '=';
        column += 4;
        // Empty input gives an empty string with no newline.
        if (column >= kLineLength) {
            out += '\n';
            column = 0;
        }
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    const std::string_view in = UpToNul(text);
    std::string out;
    out.reserve(in.size() / 4 * 3);
    std::size_t pos = 0;
    for (;;) {
        char group[4];
        int have = 0;
        // White space is skipped here, including the LFs the encoder inserts. Four significant
        // characters are gathered even across lines.
        while (have < 4 && pos < in.size()) {
            const char c = in[pos++];
            if (!IsBase64White(c)) group[have++] = c;
        }
        if (have == 0) break;
        // One to three leftover characters cannot make a byte, so they are dropped after the
        // message.
        if (have < 4) {
            std::fputs("Premature EOF!\n", stderr);
            break;
        }
        const unsigned p = ValueOf(group[0]);
        const unsigned q = ValueOf(group[1]);
        const unsigned r = ValueOf(group[2]);
        const unsigned s = ValueOf(group[3]);
        // The first byte needs only p and q, so every complete group writes at least one byte. The
        // & 0xFF keeps an invalid character's all-set bits to one byte.
        out += static_cast<char>(((p << 2) | ((q >> 4) & 3)) & 0xFF);
        // continue, not break: decoding resumes with the next group. "TQ==TQ==" gives "MM".
        if (group[2] == '=') continue;
        out += static_cast<char>(((q << 4) & 0xF0) | ((r >> 2) & 0x0F));
        if (group[3] == '=') continue;
        out += static_cast<char>(((r << 6) | s) & 0xFF);
    }
    return out;
}

std::optional<std::string> Base64DecodeStrict(std::string_view text) {
    // Newlines or any other non-multiple of four are rejected here. Empty text passes and gives an
    // empty result.
    if (text.size() % 4 != 0) return std::nullopt;
    // Only trailing "=" are stripped. Any "=" left inside is not in the alphabet and makes ValueOf
    // fail below; "====" fails on its first two characters.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int bitCount = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        const unsigned value = ValueOf(c);
        if (value == ~0U) return std::nullopt;
        // After each output byte fewer than 8 bits stay pending. At most 13 bits are ever
        // significant, so keeping 16 loses nothing.
        bits = ((bits << 6) | value) & 0xFFFF;
        bitCount += 6;
        // For "TQ==", T and Q give 12 bits, so one byte "M" is written and 4 bits stay behind for
        // the check below.
        if (bitCount >= 8) {
            bitCount -= 8;
            out += static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    // The bits left over by a padded group must be zero.
    if ((bits & ((1U << bitCount) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace qv
