// Sendle's command line: positions, options anywhere, values, and atoi-style numbers.
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace qv::sendle {
namespace {

// A single "-S" still shows usage, but the flag is read anyway, so the upper-case form also sets
// silent.
TEST(SendleCommandLine, FewerThanTwoArgumentsShowUsage) {
    EXPECT_TRUE(ParseCommandLine({}).showUsage);
    const CRunOptions one = ParseCommandLine({"-S"});
    EXPECT_TRUE(one.showUsage);
    EXPECT_TRUE(one.silent);
}

// The first two arguments are taken as server and file spec even when they look like options. The
// options after them match in either case.
TEST(SendleCommandLine, PositionsAndOptions) {
    const CRunOptions o = ParseCommandLine(
        {"-MX", "*.eml", "-f", "a@b", "-T", "c@d", "-p", "2525", "-b", "-K", "-s", "-c"});
    EXPECT_FALSE(o.showUsage);
    EXPECT_EQ("-MX", o.server);  // positions are taken whatever they hold
    EXPECT_EQ("*.eml", o.fileSpec);
    EXPECT_EQ("a@b", o.sender.value_or("none"));
    EXPECT_EQ("c@d", o.recipient.value_or("none"));
    EXPECT_EQ(2525, o.port);
    EXPECT_TRUE(o.mxMode && o.bounce && o.keep && o.silent && o.consoleMode);
}

// With a repeated option, the first value wins. "-t" as the last argument has no value, so no
// recipient is set.
TEST(SendleCommandLine, ValuesFollowTheFirstOccurrenceAndALastOptionIsAbsent) {
    const CRunOptions o = ParseCommandLine({"host", "x", "-f", "first", "-f", "second", "-t"});
    EXPECT_EQ("first", o.sender.value_or("none"));
    EXPECT_FALSE(o.recipient.has_value());
    EXPECT_EQ(25, o.port);
    EXPECT_FALSE(o.mxMode || o.bounce || o.keep || o.silent || o.consoleMode);
    // "-p" with nothing after it keeps the default port 25.
    EXPECT_EQ(25, ParseCommandLine({"host", "x", "-p"}).port);
}

// "b" here is a plain argument, not "-b", so bounce stays off too.
TEST(SendleCommandLine, OptionsMustMatchWholeArguments) {
    const CRunOptions o = ParseCommandLine({"host", "x", "-kk", "-mxx", "b"});
    EXPECT_FALSE(o.keep || o.mxMode || o.bounce);
}

// Leading spaces and signs are accepted, anything after the digits is ignored, no digits give 0,
// and values out of range are clamped to the int limits.
TEST(SendleCommandLine, PortIsReadAsAtoiReadsIt) {
    const struct {
        const char* text;
        int port;
    } cases[] = {{"abc", 0},
                 {"  587", 587},
                 {"25x", 25},
                 {"-1", -1},
                 {"+26", 26},
                 {"", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.port, ParseCommandLine({"host", "x", "-p", c.text}).port) << c.text;
    }
}

}  // namespace
}  // namespace qv::sendle
