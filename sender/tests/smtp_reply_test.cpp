// Where a reply ends and whether it counts: single and multi-line replies, partial arrivals.
#include <gtest/gtest.h>

#include "SmtpReply.h"

namespace qv::sendle {
namespace {

TEST(SendleScanReply, WholeRepliesAndTheirForm) {
    const struct {
        std::string_view pending;
        std::size_t length;
        bool wellFormed;
    } cases[] = {
        {"", 0, false},
        {"250 ok", 0, false},  // the last line has not ended
        {"250 ok\r\n", 8, true},
        {"250 ok\r\n221 bye\r\n", 8, true},
        {"250-first\r\n", 0, false},
        {"250-first\r\n250", 0, false},
        {"250-first\r\n250 last\r\n", 21, true},
        {"250-a\r\n250-b\r\n250 c\r\nnext", 21, true},
        {"250\r\n", 5, true},
        {"250-a\r\n451 b\r\n", 14, false},  // lines with different codes
        {"250-a\r\n250\r\n", 12, true},
        {"250 ok\n", 7, false},  // a bare LF ends the line but not well
        {"250-a\n250 b\r\n", 13, false},
        {"250ok\r\n", 7, false},  // no space after the code
        {"\r\n", 2, false},
        {"ok 250\r\n", 8, false},
        {"25-x\r\n", 6, false},  // the hyphen must stand after three characters
    };
    for (const auto& c : cases) {
        const ReplyScan scan = ScanReply(c.pending);
        EXPECT_EQ(c.length, scan.length) << c.pending;
        if (c.length != 0) {
            EXPECT_EQ(c.wellFormed, scan.wellFormed) << c.pending;
        }
    }
}

TEST(SendleReplyCode, LeadingNumberOfTheText) {
    EXPECT_EQ(250, ReplyCode("250-first\r\n250 last\r\n"));
    EXPECT_EQ(0, ReplyCode(""));
    EXPECT_EQ(0, ReplyCode("ok 250\r\n"));
}

}  // namespace
}  // namespace qv::sendle
