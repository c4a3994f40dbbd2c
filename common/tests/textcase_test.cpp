// Letter case and the directory part of a path.
#include "text/TextCase.h"

#include <gtest/gtest.h>

#include <string>

#include "text/PathText.h"

namespace qv {
namespace {

TEST(TextCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(ToLowerAscii("QCrypt Z@A.Example"), "qcrypt z@a.example");
    // Latin-1 and UTF-8 bytes stay as they are, whatever the locale.
    EXPECT_EQ(ToLowerAscii("\xC4\xD6 \xC3\x84"), "\xC4\xD6 \xC3\x84");
    EXPECT_TRUE(EqualsNoCase("StartTLS", "STARTTLS"));
    EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));
    // A NUL is compared like any byte: "USER\0x" is not "USER\0y".
    EXPECT_FALSE(EqualsNoCase(std::string("ab\0x", 4), std::string("AB\0y", 4)));
}

TEST(PathText, DirectoryAndFileName) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    for (const Case& c :
         {Case{"/var/spool/q/a.eml", "/var/spool/q", "a.eml"}, Case{"/a.eml", "/", "a.eml"},
          Case{"a.eml", ".", "a.eml"}, Case{"queue/a.eml", "queue", "a.eml"}, Case{"", ".", ""}}) {
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace qv
