// Where a reply ends: single and multi-line replies, partial arrivals.
#include <gtest/gtest.h>

#include "SmtpReply.h"

namespace qv::sendle {
namespace {

TEST(SendleCompleteReplyLength, WholeRepliesOnly) {
    const struct {
        std::string_view pending;
        std::size_t length;
    } cases[] = {
        {"", 0},
        {"250 ok", 0},
        {"250 ok\r\n", 8},
        {"250 ok\r\n221 bye\r\n", 8},
        {"250-first\r\n", 0},
        {"250-first\r\n250", 0},
        {"250-first\r\n250 last\r\n", 21},
        {"250-a\r\n250-b\r\n250 c\r\nnext", 21},
        {"250\r\n", 5},
        {"\r\n", 2},
        {"25-x\r\n", 6},  // the hyphen must stand after three characters
        {"250 ok\n", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.length, CompleteReplyLength(c.pending)) << c.pending;
}

TEST(SendleReplyCode, LeadingNumberOfTheText) {
    EXPECT_EQ(250, ReplyCode("250-first\r\n250 last\r\n"));
    EXPECT_EQ(0, ReplyCode(""));
    EXPECT_EQ(0, ReplyCode("ok 250\r\n"));
}

}  // namespace
}  // namespace qv::sendle
