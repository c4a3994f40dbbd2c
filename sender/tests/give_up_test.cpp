// The status a notification reports for a refusal: the reply's enhanced code when it has a
// sound one of the same class.
#include <gtest/gtest.h>

#include "GiveUp.h"

namespace qv::sendle {
namespace {

TEST(SendleRefusalStatus, EnhancedCodeOrTheClassDefault) {
    const struct {
        int code;
        std::string_view reply;
        std::string_view status;
    } cases[] = {
        {550, "550 5.1.1 <bob@x.test>: no such user\r\n", "5.1.1"},
        {550, "550-5.7.1 first\r\n550 5.7.1 second\r\n", "5.7.1"},
        {452, "452 4.2.2 mailbox full\r\n", "4.2.2"},
        {554, "554 transaction failed\r\n", "5.0.0"},
        {550, "550 4.1.1 wrong class\r\n", "5.0.0"},
        {550, "550 5.1.1234 too long\r\n", "5.0.0"},
        {550, "550 5.1\r\n", "5.0.0"},
        {421, "421 busy\r\n", "4.0.0"},
        {0, "", "4.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, RefusalStatus(c.code, c.reply)) << c.reply;
}

}  // namespace
}  // namespace qv::sendle
