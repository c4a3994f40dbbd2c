// The stored form of BDAT data, the sender masking and the MaxSize boundary.
#include <gtest/gtest.h>

#include "ConfigFile.h"
#include "Mail.h"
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
        {"a.b\r\nc\n.d\r\n", "a.b\r\nc\r\n..d"},  // a bare LF is stored as CR LF
        {"\n.\n", "\r\n.."},
        {"x\r\n\r\n", "x\r\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ToDataForm(in), out) << in;
}

// What the queue file shows of the sender: envelope sender, From, Return-Receipt-To and
// Disposition-Notification-To.
struct MaskCase {
    const char* sender;
    const char* maskDomain;
    const char* headers;
    const char* envelopeFrom;
    const char* from;
    const char* returnReceiptTo;
    const char* notificationTo;
};

TEST(BuildQueueMail, MasksTheSenderDomain) {
    const MaskCase cases[] = {
        {"a@remote.example", "", "From: Ann <a@remote.example>\r\n", "a@remote.example",
         "Ann <a@remote.example>", "", ""},
        {"a@remote.example", "mask.example",
         "From: Ann <a@remote.example>\r\nReturn-Receipt-To: <r@remote.example>\r\n"
         "Disposition-Notification-To: <d@remote.example>\r\n",
         "a@mask.example", "<a@mask.example>", "r@mask.example", "a@mask.example"},
        {"local", "mask.example", "", "local@mask.example", "<local@mask.example>", "", ""},
        {"a@mask.example", "mask.example", "From: Ann <a@mask.example>\r\n", "a@mask.example",
         "Ann <a@mask.example>", "", ""},
        {"", "mask.example", "", "", "<>", "", ""},
    };
    for (const MaskCase& c : cases) {
        ReceiverSettings settings;
        settings.maskDomain = c.maskDomain;
        ReceivedMessage message;
        message.data = std::string(c.headers) + "\r\nbody";
        message.sender = c.sender;
        const CMail mail = BuildQueueMail(message, "bob@example.org", settings, 0);
        SCOPED_TRACE(std::string(c.sender) + " / " + c.maskDomain + " / " + c.headers);
        EXPECT_EQ(mail.GetEnvelopeFrom(), c.envelopeFrom);
        EXPECT_EQ(mail.GetFrom(), c.from);
        EXPECT_EQ(mail.GetReturnReceiptTo(), c.returnReceiptTo);
        EXPECT_EQ(mail.GetDispositionNotificationTo(), c.notificationTo);
        EXPECT_EQ(mail.GetEnvelopeTo(), "bob@example.org");
        EXPECT_EQ(mail.GetBody(), "body");
    }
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

    constexpr std::size_t kDefaultLimit = std::size_t{1024} * 1024;
    EXPECT_TRUE(ReceiverSettings::From(CConfigFile{}).IsOverSizeLimit(kDefaultLimit));
    EXPECT_FALSE(ReceiverSettings::From(CConfigFile{}).IsOverSizeLimit(kDefaultLimit - 1));
}

}  // namespace
}  // namespace qv::hollin
