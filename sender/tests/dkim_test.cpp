// DKIM canonicalisation against the worked example of the standard and the edges that differ
// between "as stored" and "as received".
#include "Dkim.h"

#include <gtest/gtest.h>

namespace qv::sendle {
namespace {

std::string Body(std::string_view body) {
    std::string out;
    RelaxedBody(body, [&](std::string_view piece) { out += piece; });
    return out;
}

TEST(SendleDkimRelaxed, HeaderFields) {
    EXPECT_EQ("a:X\r\n", RelaxedHeader("A: X"));
    EXPECT_EQ("b:Y Z\r\n", RelaxedHeader("B : Y\t\r\n\tZ  "));
    EXPECT_EQ("subject:\r\n", RelaxedHeader("Subject:   "));
    EXPECT_EQ("x:a b\r\n", RelaxedHeader("X:a\n b"));  // a bare LF folds as CR LF does
}

TEST(SendleDkimRelaxed, Bodies) {
    const struct {
        std::string_view body;
        std::string_view canonical;
    } cases[] = {
        {" C \r\nD \t E\r\n\r\n\r\n", " C\r\nD E\r\n"},
        {"", ""},
        {"\r\n\r\n", ""},
        {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},  // inner empty lines stay
        {"last line without end", "last line without end\r\n"},
        {"one\n.two\r\n", "one\r\n.two\r\n"},  // a bare LF ends a line
        {"\xff\xfe  x \r\n", "\xff\xfe x\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.canonical, Body(c.body)) << c.body;
}

TEST(SendleDkimReceivedContent, UndoesDotStuffingAndDropsTheEndLine) {
    EXPECT_EQ("H: v\r\n\r\n.a\r\n.\r\nb\r\n",
              ReceivedContent("H: v\r\n\r\n..a\r\n..\r\nb\r\n.\r\n"));
    EXPECT_EQ("H: v\r\n\r\n", ReceivedContent("H: v\r\n\r\n.\r\n"));
}

}  // namespace
}  // namespace qv::sendle
