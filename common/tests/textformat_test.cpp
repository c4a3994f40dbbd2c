// Filling the "%s" and "%d" places of the suite's texts.
#include "text/TextFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(FormatText, FillsPlacesInOrderAndKeepsValuesAsBytes) {
    EXPECT_EQ(FormatText("502 command %s not implemented\r\n", ""),
              "502 command  not implemented\r\n");
    EXPECT_EQ(FormatText("connection from %s port %d terminated", "127.0.0.1", 4711),
              "connection from 127.0.0.1 port 4711 terminated");
    EXPECT_EQ(FormatText("250 %d bytes accepted\r\n", 12345678901LL),
              "250 12345678901 bytes accepted\r\n");
    // A "%s" inside a value is not a place, and NUL bytes are kept.
    EXPECT_EQ(FormatText("<%s> <%s>", "%s%d", std::string("a\0b", 3)),
              std::string("<%s%d> <a\0b>", 12));
}

}  // namespace
}  // namespace qv
