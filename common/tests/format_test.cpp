// Filling the places of the suite's texts.
#include "text/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace qv {
namespace {

TEST(Format, FillsPlacesInOrderAndKeepsValuesAsBytes) {
    EXPECT_EQ(Format("502 command %s not implemented\r\n", ""), "502 command  not implemented\r\n");
    EXPECT_EQ(Format("connection from %s port %d terminated", "127.0.0.1", 4711),
              "connection from 127.0.0.1 port 4711 terminated");
    EXPECT_EQ(Format("250 %d bytes accepted\r\n", 12345678901LL),
              "250 12345678901 bytes accepted\r\n");
    // A "%s" inside a value is not a place, and NUL bytes are kept.
    EXPECT_EQ(Format("<%s> <%s>", "%s%d", std::string("a\0b", 3)),
              std::string("<%s%d> <a\0b>", 12));
}

// Each place is written as printf writes it for a value of the matching type.
TEST(Format, WritesNumbersAsPrintfDoes) {
    const auto printf = [](const char* format, auto... values) {
        char text[64];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text);
    };
    for (int value : {0, 7, -7, 42, 1234, -130, 100, INT_MAX, INT_MIN}) {
        for (const char* format : {"%d", "%02d", "%04d", "%+05d", "%-4d|", "%010d", "% d", "%x",
                                   "%X", "%04X", "%o", "%04o", "%u", "%%%d%%"}) {
            EXPECT_EQ(printf(format, value), Format(format, value)) << format << " " << value;
        }
    }
    for (long long value : {0LL, -1LL, LLONG_MAX, LLONG_MIN}) {
        for (const char* format : {"%lld", "%+05lld", "%llx"}) {
            EXPECT_EQ(printf(format, value), Format(format, value)) << format << " " << value;
        }
    }
    EXPECT_EQ(printf("%04u", 42u), Format("%04u", 42u));
    EXPECT_EQ(printf("%c", 'Q'), Format("%c", 'Q'));
    EXPECT_EQ(printf("[%5s|%-5s]", "ab", "ab"), Format("[%5s|%-5s]", "ab", "ab"));
}

TEST(Format, KeepsWhatItCannotFill) {
    // A place without a value and an unknown place stay as they are; an extra value goes last.
    EXPECT_EQ(Format("%s and %d", "one"), "one and %d");
    EXPECT_EQ(Format("100%! %q %s", "x"), "100%! %q x");
    EXPECT_EQ(Format("size", 12), "size12");
    // The letter does not decide how a value is read: a number in "%s", a text in "%d".
    EXPECT_EQ(Format("%s/%d", 5, std::string("x")), "5/x");
}

}  // namespace
}  // namespace qv
