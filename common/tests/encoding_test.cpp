// Base64 and quoted-printable coding, and the conversion of a quoted-printable message.
#include <gtest/gtest.h>

#include <string>

#include "net/LocalHostName.h"
#include "store/Mail.h"
#include "text/Base64.h"
#include "text/QuotedPrintable.h"

namespace qv {
namespace {

struct Coding {
    std::string input;
    std::string expected;
};

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Base64, Encode) {
    const Coding cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"Username:", "VXNlcm5hbWU6"},
        {"Password:", "UGFzc3dvcmQ6"},
        {"\xff\xfe", "//4="},
        {std::string("ab\0cd", 5), "YWI="},  // the text ends at its first NUL
        {std::string(54, 'a'), Repeat("YWFh", 18) + "\n"},
        {std::string(57, 'a'), Repeat("YWFh", 18) + "\nYWFh"},
        {std::string(108, 'a'), Repeat("YWFh", 18) + "\n" + Repeat("YWFh", 18) + "\n"},
    };
    for (const Coding& c : cases) EXPECT_EQ(c.expected, Base64Encode(c.input)) << c.input;
}

TEST(Base64, DecodeIsLenient) {
    const Coding cases[] = {
        {"VXNlcm5hbWU6", "Username:"},
        {"VX\r\nNl cm5h\tbWU6\r\n", "Username:"},  // white space inside and between groups
        {"YQ==YWI=", "aab"},                       // concatenated encodings
        {std::string("YQ==\0YWI=", 9), "a"},       // ends at the first NUL
        {"//4=", "\xff\xfe"},
        {"!!!!", "\xff\xff\xff"},  // outside the alphabet: all bits set
        {"YQ!=", "a\x0f"},
        {std::string("=QAA"), std::string("\xfd\0\0", 3)},  // "=" first counts as all bits set
        {"YQ=x", "a"},                                      // "=" third: the fourth is irrelevant
        {"", ""},
    };
    for (const Coding& c : cases) EXPECT_EQ(c.expected, Base64Decode(c.input)) << c.input;
}

TEST(Base64, TruncatedGroupReportsPrematureEofAndIsDropped) {
    const Coding cases[] = {{"YWJ", ""}, {"YWJjYW", "abc"}, {"YQ==\r\nY", "a"}};
    for (const Coding& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.expected, Base64Decode(c.input)) << c.input;
        EXPECT_EQ("Premature EOF!\n", testing::internal::GetCapturedStderr()) << c.input;
    }
}

TEST(Base64, RoundTripOfEveryByteValueButNul) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(all, Base64Decode(Base64Encode(all)));
}

TEST(Base64, StrictDecodeKeepsNulAndRefusesAnythingButCleanBase64) {
    const Coding good[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"AGJvYgBzZWNyZXQ=", std::string("\0bob\0secret", 11)},
    };
    for (const Coding& c : good) EXPECT_EQ(c.expected, Base64DecodeStrict(c.input)) << c.input;
    const char* bad[] = {
        "YQ",        // not whole groups
        "YQ=",       // the same with padding short
        "Y Q==",     // white space
        "YQ==YWI=",  // padding before the end
        "!!!!",      // outside the alphabet
        "====",      // padding only
        "YR==",      // bits after the last byte are not zero
        "*",         // a client's cancel
    };
    for (const char* text : bad) EXPECT_FALSE(Base64DecodeStrict(text).has_value()) << text;
}

TEST(QuotedPrintable, Decode) {
    const Coding cases[] = {
        {"caf=C3=A9", "caf\xC3\xA9"},
        {"caf=c3=a9", "caf\xC3\xA9"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=\nbreak", "softbreak"},
        {"kept  \r\nline\r\n", "kept  \r\nline\r\n"},
        {"a=41b", "aAb"},
        {"=4G", "\xff"},  // invalid second digit: all bits set
        {"=G1", "\xf1"},  // invalid first digit: high four bits set
        {"end=", "end"},  // fewer than two characters after "=" end the decoding
        {"end=4", "end"},
        {"end=\r", "end"},
        {std::string("ab\0=41", 6), "ab"},
        {"==41",
         "\xf4"
         "1"},  // "=" as first digit, then the "1" copied
        {"", ""},
    };
    for (const Coding& c : cases) EXPECT_EQ(c.expected, QuotedPrintableDecode(c.input)) << c.input;
}

TEST(QuotedPrintable, ConvertMarksTheMessageAndKeepsContentType) {
    CMail mail;
    mail.ParseHeaders(
        "Message-ID: <i@h>\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\nX-Own: 1\r\n\r\ncaf=C3=A9=\r\n!");
    ASSERT_TRUE(mail.IsTransferEncoding("QUOTED-PRINTABLE"));
    mail.ConvertFromQuotedPrintable();
    std::string out;
    mail.Render(out, RenderMode::NoEnvelope);
    EXPECT_EQ("Message-ID: <i@h>\r\nDate: " + mail.GetDate() +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\nX-Own: 1\r\n"
                  "X-MIME-Autoconverted: from quoted-printable to 8bit by " +
                  LocalCanonicalHostName() + "\r\n\r\ncaf\xC3\xA9!",
              out);
}

}  // namespace
}  // namespace qv
