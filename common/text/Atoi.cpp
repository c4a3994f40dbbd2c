// The atoi rules without their undefined behaviour on overflow.
#include "text/Atoi.h"

#include <algorithm>
#include <climits>

namespace qv {
namespace {

bool IsAtoiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

long long AtoiValue(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsAtoiSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Counted towards the negative side, which holds one value more than the positive one.
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        if (value < (LLONG_MIN + digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == LLONG_MIN ? LLONG_MAX : -value;
}

int AtoiInt(std::string_view text) {
    return static_cast<int>(std::clamp<long long>(AtoiValue(text), INT_MIN, INT_MAX));
}

}  // namespace qv
