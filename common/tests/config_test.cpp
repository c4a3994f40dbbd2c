// Configuration file format and lookups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "config/ConfigFile.h"
#include "config/SettingKeys.h"

namespace qv {
namespace {

// Builds a configuration from literal text, without touching the file system.
CConfigFile Parse(const std::string& text) {
    CConfigFile config;
    config.LoadFromText(text);
    return config;
}

TEST(ConfigFile, LinesAreParsedByTheFileRules) {
    // The key and value are trimmed of spaces and tabs around the first colon, so "Url" keeps
    // ":8080". A "#" in the first column marks a comment. " #Hidden" starts with a space, so it is
    // an entry keyed "#Hidden". A repeated key keeps its last value, and a final line without a
    // line end still counts.
    const CConfigFile config = Parse(
        "# comment: not an entry\r\n"
        "Port : 110 \t\r\n"
        "\n"
        " #Hidden:yes\n"
        "QueueDir:\tc:\\mail\\queue\n"
        "Url:  http://host:8080/x\n"
        "no colon here\n"
        "Empty:\n"
        "Twice: 1\n"
        "Twice: 2\n"
        "Last: no line end");
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case& c : std::initializer_list<Case>{{"Port", "110"},
                                                     {"#Hidden", "yes"},
                                                     {"QueueDir", "c:\\mail\\queue"},
                                                     {"Url", "http://host:8080/x"},
                                                     {"Empty", ""},
                                                     {"Twice", "2"},
                                                     {"Last", "no line end"}}) {
        EXPECT_EQ(c.value, config.GetString(c.key, "default")) << c.key;
    }
    EXPECT_FALSE(config.Has("# comment"));
    EXPECT_FALSE(config.Has("no colon here"));
    // Keys are case-sensitive: "port" misses "Port" and falls back to the default.
    EXPECT_EQ("default", config.GetString("port", "default"));  // keys are case-sensitive
}

TEST(ConfigFile, GetIntFollowsAtoiRules) {
    const CConfigFile config =
        Parse("Words: five\nMixed: 42 apples\nSigned:  -7\nPlus: +3\nEmpty:\n");
    // A key that is present but not numeric gives 0 by the atoi rules. The default, 99, is used
    // only for an absent key.
    EXPECT_EQ(0, config.GetInt("Words", 99));
    EXPECT_EQ(42, config.GetInt("Mixed", 99));
    EXPECT_EQ(-7, config.GetInt("Signed", 99));
    EXPECT_EQ(3, config.GetInt("Plus", 99));
    EXPECT_EQ(0, config.GetInt("Empty", 99));
    EXPECT_EQ(99, config.GetInt("Absent", 99));
}

TEST(ConfigFile, GetListKeepsPiecesUntrimmedAndAppends) {
    const CConfigFile config = Parse(
        "Ranges: 10.0.0.0/255.0.0.0, 127.0.0.1/255.255.255.255\n"
        "Holes: a,,b\nEmpty:\n");
    std::vector<std::string> list{"kept"};
    config.GetList("Ranges", list);
    EXPECT_EQ(
        (std::vector<std::string>{"kept", "10.0.0.0/255.0.0.0", " 127.0.0.1/255.255.255.255"}),
        list);
    list.clear();
    config.GetList("Holes", list);
    EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), list);
    list.clear();
    // An empty value is present, so it yields one empty piece and the default "x,y" is ignored.
    // Only the absent key below falls back to its default.
    config.GetList("Empty", list, "x,y");
    EXPECT_EQ((std::vector<std::string>{""}), list);
    list.clear();
    config.GetList("Absent", list, "0.0.0.0/0.0.0.0");
    EXPECT_EQ((std::vector<std::string>{"0.0.0.0/0.0.0.0"}), list);
}

struct Sample {
    int number = 7;
    bool flag = true;
    std::string text = "default";
    std::vector<std::string> list{"a", "b"};
};

// Maps each configuration key to a member of `Sample`. `ReadSettings` fills each member by the
// rule for its type: int by `GetInt`, bool as a number, string by `GetString`, and list by
// `GetList`.
constexpr SettingKey<Sample> kSampleKeys[] = {
    {"Number", &Sample::number},
    {"Flag", &Sample::flag},
    {"Text", &Sample::text},
    {"List", &Sample::list},
};

// A key the file leaves out keeps the struct's default; one it sets, even to an odd or empty
// value, is read by the same rules as the lookups.
TEST(SettingKeys, TableFillsTheStructByTheLookupRules) {
    const Sample absent = ReadSettings(Parse("Other: 1\n"), kSampleKeys);
    EXPECT_EQ(7, absent.number);
    EXPECT_TRUE(absent.flag);
    EXPECT_EQ("default", absent.text);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), absent.list);

    const Sample odd =
        ReadSettings(Parse("Number: 12 apples\nFlag: 0\nText:\nList: x,, y\n"), kSampleKeys);
    EXPECT_EQ(12, odd.number);
    // A bool member is read as an integer: "0" is false, and any other number, such as "-3", is
    // true.
    EXPECT_FALSE(odd.flag);
    EXPECT_EQ("", odd.text);
    EXPECT_EQ((std::vector<std::string>{"x", "", " y"}), odd.list);

    const Sample words = ReadSettings(Parse("Number: many\nFlag: -3\nList:\n"), kSampleKeys);
    EXPECT_EQ(0, words.number);
    EXPECT_TRUE(words.flag);
    EXPECT_EQ((std::vector<std::string>{""}), words.list);

    Sample defaults;
    defaults.number = 99;
    // The third argument is the starting struct, so absent keys keep 99 instead of `Sample`'s own
    // 7.
    EXPECT_EQ(99, ReadSettings(Parse(""), kSampleKeys, defaults).number);
    // `KeyNames` joins the names of each table in argument order: four from the full table, then
    // "Number" from the one-element span.
    EXPECT_EQ((std::vector<std::string_view>{"Number", "Flag", "Text", "List", "Number"}),
              KeyNames(kSampleKeys, std::span(kSampleKeys, 1)));
}

TEST(ConfigFile, LoadsFromTheConfigDirectory) {
    test::TempDir dir;
    dir.Write("hollin.cfg", "Port:\t\t2525\r\n");
    ::setenv("QV_TEST_CONFIGDIR", dir.Path().c_str(), 1);
    CConfigFile config;
    // The directory comes from the named environment variable, joined with the file name.
    EXPECT_TRUE(config.LoadFromConfigDir("hollin.cfg", "QV_TEST_CONFIGDIR"));
    EXPECT_EQ(2525, config.GetInt("Port", 25));
    EXPECT_FALSE(config.LoadFromConfigDir("missing.cfg", "QV_TEST_CONFIGDIR"));
    ::unsetenv("QV_TEST_CONFIGDIR");
    // The same file fails to load once the variable naming its directory is unset.
    EXPECT_FALSE(config.LoadFromConfigDir("hollin.cfg", "QV_TEST_CONFIGDIR"));
}

TEST(ConfigFile, FileHeldByAWriterIsNotLoaded) {
    test::TempDir dir;
    const std::string path = dir.Write("pellar.cfg", "Port: 110\n");
    const int writer = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // An exclusive `flock` on another descriptor makes `Load` fail instead of reading a file that
    // may be half written. Once that descriptor is closed, the same call succeeds.
    ASSERT_EQ(0, ::flock(writer, LOCK_EX));
    CConfigFile config;
    EXPECT_FALSE(config.Load(path));
    ::close(writer);
    EXPECT_TRUE(config.Load(path));
    EXPECT_EQ(110, config.GetInt("Port", 0));
}

}  // namespace
}  // namespace qv
