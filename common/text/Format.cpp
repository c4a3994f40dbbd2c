// The scanner of Format: one pass over the text, each place written straight into the output.
#include "text/Format.h"

#include <charconv>

namespace qv {

namespace {

// One "%..." place as read from the text.
struct Place {
    bool left = false;   // "-": pad on the right
    bool plus = false;   // "+": a sign also for values >= 0
    bool space = false;  // " ": a blank in place of "+"
    bool zero = false;   // "0": pad numbers with zeros after the sign
    std::size_t width = 0;
    char letter = 0;
    std::size_t length = 0;  // bytes of the place in the text, "%" included
};

constexpr std::string_view kLengthLetters = "hljztL";
constexpr std::string_view kValueLetters = "diuxXosc";

// Reads the place starting at format[0] == '%'; letter 0 when it is not one this formatter knows.
Place ReadPlace(std::string_view format) {
    Place place;
    std::size_t i = 1;
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '-') {
            place.left = true;
        } else if (c == '+') {
            place.plus = true;
        } else if (c == ' ') {
            place.space = true;
        } else if (c == '0') {
            place.zero = true;
        } else {
            break;
        }
    }
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
        place.width = place.width * 10 + static_cast<std::size_t>(format[i] - '0');
        if (place.width > 4096) return {};
    }
    while (i < format.size() && kLengthLetters.find(format[i]) != std::string_view::npos) ++i;
    if (i >= format.size() || kValueLetters.find(format[i]) == std::string_view::npos) return {};
    place.letter = format[i];
    place.length = i + 1;
    return place;
}

void AppendPadded(std::string& out, const Place& place, std::string_view sign,
                  std::string_view body) {
    const std::size_t used = sign.size() + body.size();
    const std::size_t pad = place.width > used ? place.width - used : 0;
    if (place.left) {
        out.append(sign).append(body).append(pad, ' ');
    } else if (place.zero) {
        out.append(sign).append(pad, '0').append(body);
    } else {
        out.append(pad, ' ').append(sign).append(body);
    }
}

void AppendNumber(std::string& out, const Place& place, const FormatArg& arg) {
    char digits[24];
    std::string_view sign;
    std::to_chars_result end{};
    const int base = place.letter == 'o'                            ? 8
                     : (place.letter == 'x' || place.letter == 'X') ? 16
                                                                    : 10;
    if (base != 10 || place.letter == 'u') {
        end = std::to_chars(digits, digits + sizeof digits, arg.bits(), base);
    } else if (arg.kind() == FormatArg::Kind::Signed && arg.signedValue() < 0) {
        sign = "-";
        // The magnitude as unsigned, so that the smallest value has one too.
        const auto magnitude = 0ULL - static_cast<unsigned long long>(arg.signedValue());
        end = std::to_chars(digits, digits + sizeof digits, magnitude);
    } else {
        if (arg.kind() == FormatArg::Kind::Signed && (place.plus || place.space)) {
            sign = place.plus ? "+" : " ";
        }
        end = std::to_chars(digits, digits + sizeof digits, arg.bits());
    }
    if (place.letter == 'X') {
        for (char* c = digits; c != end.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
        }
    }
    AppendPadded(out, place, sign,
                 std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

void AppendValue(std::string& out, const Place& place, const FormatArg& arg) {
    Place text = place;
    text.zero = false;
    if (arg.kind() == FormatArg::Kind::Text) {
        AppendPadded(out, text, {}, arg.text());
    } else if (place.letter == 'c') {
        const char c = static_cast<char>(arg.bits());
        AppendPadded(out, text, {}, std::string_view(&c, 1));
    } else {
        AppendNumber(out, place, arg);
    }
}

}  // namespace

unsigned long long FormatArg::bits() const {
    if (kind_ == Kind::Unsigned) return unsigned_;
    const auto value = static_cast<unsigned long long>(signed_);
    return size_ >= sizeof value ? value : value & ((1ULL << (8 * size_)) - 1);
}

void FormatArgsTo(std::string& out, std::string_view format, std::span<const FormatArg> args) {
    std::size_t next = 0;
    for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
        out.append(format.substr(0, at));
        format.remove_prefix(at);
        if (format.size() > 1 && format[1] == '%') {
            out.push_back('%');
            format.remove_prefix(2);
            continue;
        }
        const Place place = ReadPlace(format);
        if (place.letter == 0 || next == args.size()) {
            // Not a place, or no value left for it: the text stays as it is.
            const std::size_t keep = place.letter == 0 ? 1 : place.length;
            out.append(format.substr(0, keep));
            format.remove_prefix(keep);
            continue;
        }
        AppendValue(out, place, args[next++]);
        format.remove_prefix(place.length);
    }
    out.append(format);
    for (; next < args.size(); ++next) AppendValue(out, Place{.letter = 's'}, args[next]);
}

void WriteFlushed(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace qv
