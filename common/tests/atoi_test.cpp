// The atoi rules shared by configuration values and protocol arguments.
#include "text/Atoi.h"

#include <gtest/gtest.h>

#include <climits>

namespace qv {
namespace {

TEST(Atoi, FollowsTheAtoiRulesAndSaturates) {
    const struct {
        const char* text;
        long long value;
        int asInt;
    } cases[] = {
        {"1000", 1000, 1000},
        {"  42xyz", 42, 42},
        {"\t\r\n\v\f3", 3, 3},
        {"+7", 7, 7},
        {"-5", -5, -5},
        {"+-5", 0, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"2147483648", 2147483648LL, INT_MAX},
        {"-2147483649", -2147483649LL, INT_MIN},
        {"9223372036854775807", LLONG_MAX, INT_MAX},
        {"-9223372036854775808", LLONG_MIN, INT_MIN},
        {"99999999999999999999999", LLONG_MAX, INT_MAX},
        {"-99999999999999999999999", LLONG_MIN, INT_MIN},
    };
    // Both functions skip leading space, tab, CR, LF, VT and FF, accept one sign, and stop at the
    // first non-digit. Text with no digits gives 0. `AtoiValue` saturates at the `long long`
    // limits, and `AtoiInt` clamps that result into the `int` range, so "2147483648" becomes
    // `INT_MAX`.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, AtoiValue(c.text)) << c.text;
        EXPECT_EQ(c.asInt, AtoiInt(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace qv
