// Wildcard matching and the expansion of a file specification in a real directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "FilePattern.h"

namespace qv::sendle {
namespace {

namespace fs = std::filesystem;

// The cases fix the matcher's rules: a star may match nothing (".eml" matches "*.eml"), a question
// mark needs exactly one character, brackets are plain characters, case counts, and the whole name
// must be used up, so "2026.eml.tmp" does not match.
TEST(SendleWildcardMatch, StarsQuestionMarksAndLiterals) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.eml", "2026.eml", true},
        {"*.eml", "2026.eml.tmp", false},
        {"*.eml", ".eml", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"[ab].eml", "[ab].eml", true},
        {"[ab].eml", "a.eml", false},
        {"**x", "yx", true},
        {"x", "X", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match, WildcardMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
    }
}

class SendleExpandFileSpecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name gives each run of the suite its own directory, so runs in
        // separate processes do not share or delete each other's files.
        dir_ = fs::temp_directory_path() / ("sendle-spec-" + std::to_string(getpid()));
        // A directory whose name matches "*.eml"; the first test expects it in the result, so
        // expansion does not leave directories out.
        fs::create_directories(dir_ / "sub.eml");
        // The names are created out of order, with a leading-dot name and a non-matching one, so
        // the tests can check sorting, that hidden entries are skipped, and filtering.
        for (const char* name : {"b.eml", "a.eml", ".hidden.eml", "c.txt"}) {
            std::ofstream(dir_ / name) << "x";
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Expand(const std::string& pattern, std::vector<std::string>& files) {
        // ExpandFileSpec reports failures on stdout; the fflush pushes buffered C stdio output
        // into the capture before it is read.
        testing::internal::CaptureStdout();
        ExpandFileSpec(pattern, files);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    fs::path dir_;
};

TEST_F(SendleExpandFileSpecTest, MatchesInNameOrderWithTheDirectoryAsWritten) {
    std::vector<std::string> files;
    const std::string prefix = dir_.string() + "/";
    // Success prints nothing, and each result keeps the directory prefix as given; ".hidden.eml"
    // is missing although WildcardMatch accepts ".eml" for "*.eml", so expansion skips dot names
    // itself.
    EXPECT_EQ("", Expand(prefix + "*.eml", files));
    EXPECT_EQ((std::vector<std::string>{prefix + "a.eml", prefix + "b.eml", prefix + "sub.eml"}),
              files);
}

TEST_F(SendleExpandFileSpecTest, FailuresSayWhy) {
    const std::string prefix = dir_.string() + "/";
    const struct {
        std::string pattern;
        const char* text;
    } cases[] = {
        {prefix + "*.none", "File specification that could not be matched\n"},
        {prefix + "missing/*.eml", "File specification that could not be matched\n"},
        {prefix, "Invalid filename specification\n"},
        {prefix + "*/x.eml", "Invalid filename specification\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> files;
        EXPECT_EQ(c.text, Expand(c.pattern, files)) << c.pattern;
        // No failure leaves any names behind in the output vector.
        EXPECT_TRUE(files.empty());
    }
}

}  // namespace
}  // namespace qv::sendle
