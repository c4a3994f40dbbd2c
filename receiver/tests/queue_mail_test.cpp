// The stored form of BDAT data and the MaxSize boundary.
#include <gtest/gtest.h>

#include "ConfigFile.h"
#include "QueueMail.h"
#include "ReceiverSettings.h"

namespace qv::hollin {
namespace {

TEST(ToDataForm, DoublesLeadingDotsAndDropsTheFinalLineEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"\r\n", ""},
        {"Subject: x\r\n\r\nbody\r\n", "Subject: x\r\n\r\nbody"},
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb"},
        {".first\r\n..second\r\n", "..first\r\n...second"},
        {"no end", "no end"},
        {"a.b\r\nc\n.d\r\n", "a.b\r\nc\n.d"},  // only CR LF begins a line
        {"x\r\n\r\n", "x\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ToDataForm(in), out) << in;
}

ReceiverSettings WithMaxSize(const char* value) {
    CConfigFile config;
    config.LoadFromText(std::string("MaxSize: ") + value + "\n");
    return ReceiverSettings::From(config);
}

TEST(ReceiverSettings, SizeLimitRefusesAtTheLimitAndBoundsTheReaders) {
    const ReceiverSettings oneKb = WithMaxSize("1");
    EXPECT_FALSE(oneKb.IsOverSizeLimit(1023));
    EXPECT_TRUE(oneKb.IsOverSizeLimit(1024));
    EXPECT_EQ(oneKb.ReaderSizeCap(), 1024U);

    const ReceiverSettings unlimited = WithMaxSize("0");
    EXPECT_FALSE(unlimited.IsOverSizeLimit(std::size_t{1} << 40));
    EXPECT_EQ(unlimited.ReaderSizeCap(), 0U);

    const ReceiverSettings negative = WithMaxSize("-1");
    EXPECT_TRUE(negative.IsOverSizeLimit(0));
    EXPECT_EQ(negative.ReaderSizeCap(), 1U);

    EXPECT_TRUE(ReceiverSettings::From(CConfigFile{}).IsOverSizeLimit(1024 * 1024));
    EXPECT_FALSE(ReceiverSettings::From(CConfigFile{}).IsOverSizeLimit(1024 * 1024 - 1));
}

}  // namespace
}  // namespace qv::hollin
