// Splitting of POP3 command lines and reading of numeric arguments.
#include "CommandLine.h"

#include <climits>

namespace qv::pellar {
namespace {

// Cuts text at its first blank: what comes before it, and the rest after it (empty when the
// text has no blank).
std::string_view TakeWord(std::string_view& text) {
    const auto blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

bool IsAtoiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

CommandLine SplitCommandLine(std::string_view line) {
    CommandLine result;
    result.command = TakeWord(line);
    result.first = TakeWord(line);
    result.second = line;
    return result;
}

int NumericArgument(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsAtoiSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace qv::pellar
