/*
 * Checks how stored message text is turned into wire text: a dot that follows a bare line feed is
 * doubled, and that line feed gains a carriage return. Dots after CR LF and other bare line feeds
 * are left alone, and unchanged text comes back without a copy.
 */
#include "net/WireText.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(WireText, GuardsOnlyBareLineFeedsBeforeADot) {
    const struct {
        std::string stored;
        std::string sent;
    } cases[] = {
        {"a\r\nb\r\n..c\r\n", "a\r\nb\r\n..c\r\n"},
        {"a\nb\n", "a\nb\n"},
        {"line1\r\nline2\n.\n+OK 77 octets\n", "line1\r\nline2\r\n..\n+OK 77 octets\n"},
        {"\n.x", "\r\n..x"},
        {"a\n.\n.\r\n", "a\r\n..\r\n..\r\n"},
        {"a\r\n.\n", "a\r\n.\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(CWireText(c.stored).View()), c.sent) << c.stored;
    }
}

TEST(WireText, KeepsAnUnchangedMessageUncopied) {
    const std::string stored = "Subject: x\r\n\r\nbody\r\n";
    // Equal data pointers show that the view refers to the original string, not a copy.
    EXPECT_EQ(CWireText(stored).View().data(), stored.data());
}

}  // namespace
}  // namespace qv
