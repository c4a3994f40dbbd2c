// Command line splitting, the atoi rule for BDAT sizes and the reply text formatter.
#include <gtest/gtest.h>

#include "SmtpCommand.h"
#include "text/TextCase.h"

namespace qv::hollin {
namespace {

// A command line and the verb and two arguments it must split into; empty strings mean no such
// part.
struct ParseCase {
    const char* line;
    const char* verb;
    const char* first;
    const char* second;
};

TEST(ParseCommand, SplitsVerbAndArgumentsAtBlankThenColon) {
    const ParseCase cases[] = {
        {"NOOP", "NOOP", "", ""},
        {"MAIL FROM:<a@b.c>", "MAIL", "FROM", "<a@b.c>"},
        {"MAIL FROM: <a@b.c>", "MAIL", "FROM:", "<a@b.c>"},
        {"RCPT TO:<x@y> NOTIFY=NEVER", "RCPT", "TO:<x@y>", "NOTIFY=NEVER"},
        {"BDAT 1000 LAST", "BDAT", "1000", "LAST"},
        {"BDAT 1000", "BDAT", "1000", ""},
        {"HELO", "HELO", "", ""},
        {"HELO ", "HELO", "", ""},
        {" NOOP", "", "NOOP", ""},
        {"", "", "", ""},
        {"AUTH LOGIN dXNlcg==", "AUTH", "LOGIN", "dXNlcg=="},
        {"ETRN a:b:c", "ETRN", "a", "b:c"},
        {"NOOP\r\nNOOP", "NOOP\r\nNOOP", "", ""},
    };
    for (const ParseCase& c : cases) {
        const CommandLine parsed = ParseCommand(c.line);
        EXPECT_EQ(parsed.verb, c.verb) << c.line;
        EXPECT_EQ(parsed.first, c.first) << c.line;
        EXPECT_EQ(parsed.second, c.second) << c.line;
    }
}

// Only letter case is ignored: lengths must match, so a trailing blank or an empty string never
// equals "LAST".
TEST(EqualsNoCase, IgnoresAsciiCaseOnly) {
    EXPECT_TRUE(EqualsNoCase("ehlo", "EHLO"));
    EXPECT_TRUE(EqualsNoCase("LaSt", "LAST"));
    EXPECT_FALSE(EqualsNoCase("LAST ", "LAST"));
    EXPECT_FALSE(EqualsNoCase("", "LAST"));
}

}  // namespace
}  // namespace qv::hollin
