// Format: fills the printf-style places of a reply, log or console text with typed values, in
// order. Every text of the suite uses this one dialect: "%s", "%d", "%u", "%x", "%X", "%o", "%c"
// and "%%", with the flags "-", "+", " " and "0", a width ("%02d", "%+05ld") and the length
// letters ("%lld", "%zu"), which are read and ignored because the value's type is known.
//
// A value is written by its type, not by the letter: a string is inserted as bytes (a NUL or "%"
// inside it is kept), an integer in decimal ("%x", "%X" and "%o" choose another base and, like
// "%u", show a negative number's bits in its own width; "%c" writes a character). A place left
// without a value, or one this formatter does not know, is copied as it is; a value left without a
// place goes at the end, so nothing given is lost.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// One value of a Format call, kept by reference until the text is written.
class FormatArg {
  public:
    enum class Kind { Text, Signed, Unsigned };

    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const char* text) : kind_(Kind::Text), text_(text != nullptr ? text : "(null)") {}
    template <std::signed_integral T>
    FormatArg(T value)
        : kind_(Kind::Signed), size_(sizeof(T)), signed_(static_cast<long long>(value)) {}
    template <std::unsigned_integral T>
    FormatArg(T value)
        : kind_(Kind::Unsigned),
          size_(sizeof(T)),
          unsigned_(static_cast<unsigned long long>(value)) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    long long signedValue() const { return signed_; }
    unsigned long long unsignedValue() const { return unsigned_; }
    // The bit pattern of the value in its own width, as "%x" of a negative number shows it.
    unsigned long long bits() const;

  private:
    Kind kind_;
    std::size_t size_ = 0;
    std::string_view text_;
    long long signed_ = 0;
    unsigned long long unsigned_ = 0;
};

// Appends `format` with its places filled to `out`.
void FormatArgsTo(std::string& out, std::string_view format, std::span<const FormatArg> args);

template <class... Args>
void FormatTo(std::string& out, std::string_view format, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    FormatArgsTo(out, format, list);
}

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    std::string out;
    out.reserve(format.size() + 16 * sizeof...(Args));
    FormatTo(out, format, args...);
    return out;
}

// Writes `text` to `out` as it is and flushes it.
void WriteFlushed(std::FILE* out, std::string_view text);

// Writes `format` with its places filled to `out` (a console) and flushes it.
template <class... Args>
void PrintFormatted(std::FILE* out, std::string_view format, const Args&... args) {
    WriteFlushed(out, Format(format, args...));
}

}  // namespace qv
