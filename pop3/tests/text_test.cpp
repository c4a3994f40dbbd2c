// Splitting of command lines, numeric arguments and the cutting of TOP answers.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "TopAnswer.h"

namespace qv::pellar {
namespace {

TEST(PellarCommandLine, SplitsAtTheFirstTwoBlanks) {
    struct Case {
        const char* line;
        const char* command;
        const char* first;
        const char* second;
    };
    // The command ends at the first blank and the first argument at the next, and everything after
    // that goes to second. A double blank therefore gives an empty first and "alice" as second. A
    // tab separates nothing.
    const Case cases[] = {
        {"QUIT", "QUIT", "", ""},
        {"USER alice", "USER", "alice", ""},
        {"PASS two words here", "PASS", "two", "words here"},
        {"TOP 1 2", "TOP", "1", "2"},
        {"USER  alice", "USER", "", "alice"},
        {"", "", "", ""},
        {"NOOP\tx", "NOOP\tx", "", ""},
    };
    for (const Case& c : cases) {
        const CommandLine split = SplitCommandLine(c.line);
        EXPECT_EQ(c.command, split.command) << c.line;
        EXPECT_EQ(c.first, split.first) << c.line;
        EXPECT_EQ(c.second, split.second) << c.line;
    }
}

TEST(PellarTopAnswer, CutsHeaderAndFirstBodyLines) {
    struct Case {
        const char* content;
        int lines;
        const char* header;
        const char* body;
    };
    // The header stops before the CR LF that precedes the blank line. The body takes the first n
    // lines, with a CR LF only between them. When the nth line is empty, as with 3 lines of
    // "a\r\nb\r\n", the CR LF ending b stays. Asking for more lines than exist gives all of them.
    // Content with no header end is wholly header. Empty body lines count as lines.
    const Case cases[] = {
        {"H: 1\r\nH: 2\r\n\r\na\r\nb\r\nc\r\nd\r\ne", 2, "H: 1\r\nH: 2", "a\r\nb"},
        {"H: 1\r\n\r\na\r\nb\r\nc", 3, "H: 1", "a\r\nb\r\nc"},
        {"H: 1\r\n\r\na\r\nb\r\n", 2, "H: 1", "a\r\nb"},
        {"H: 1\r\n\r\na\r\nb\r\n", 3, "H: 1", "a\r\nb\r\n"},
        {"H: 1\r\n\r\na\r\nb", 9, "H: 1", "a\r\nb"},
        {"H: 1\r\n\r\n", 1, "H: 1", ""},
        {"no header end\r\n", 1, "no header end\r\n", ""},
        {"H: 1\r\n\r\n\r\n\r\nx", 1, "H: 1", ""},
        {"H: 1\r\n\r\n\r\n\r\nx", 2, "H: 1", "\r\n"},
    };
    for (const Case& c : cases) {
        const TopSlices slices = SliceForTop(c.content, c.lines);
        EXPECT_EQ(c.header, slices.header) << c.content << " / " << c.lines;
        EXPECT_EQ(c.body, slices.body) << c.content << " / " << c.lines;
    }
}

TEST(PellarTopAnswer, KeepsNulBytes) {
    constexpr char kBytes[] = "H: \0x\r\n\r\na\0b\r\nc";
    // The length is set explicitly so that the inner NULs are kept; only the array's terminating
    // NUL is dropped.
    const std::string content(kBytes, sizeof kBytes - 1);
    const TopSlices slices = SliceForTop(content, 1);
    EXPECT_EQ(std::string_view("H: \0x", 5), slices.header);
    EXPECT_EQ(std::string_view("a\0b", 3), slices.body);
}

}  // namespace
}  // namespace qv::pellar
