// Parsing and rendering of message files, the address helpers and construction stamping.
#include "store/Mail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "accounts/AddressText.h"
#include "net/LocalHostName.h"
#include "text/MailDate.h"

namespace qv {
namespace {

using RM = RenderMode;

struct RoundTrip {
    const char* name;
    std::string input;
    RenderMode mode;
    // Placeholders are needed because a `CMail` stamps its own Message-ID and Date at
    // construction, and these tests cannot know those values in advance.
    std::string expected;  // "{ID}" and "{DATE}" stand for the values the CMail stamped
    // Whether parsing the output renders it again unchanged; an empty envelope recipient
    // written as "<>" comes back as a To of "<>", so that case is not.
    bool fixedPoint = true;
};

// Replaces every occurrence of each placeholder with the stamped value from `fresh`. Each search
// restarts from the beginning after a replacement.
std::string Substitute(std::string text, const CMail& fresh) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{ID}", fresh.GetMessageId()},
          {"{DATE}", fresh.GetDate()}}) {
        for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark)) {
            text.replace(pos, mark.size(), value);
        }
    }
    return text;
}

const std::string kIdDate = "Message-ID: <id@host>\r\nDate: d\r\n";

class ParseRender : public testing::TestWithParam<RoundTrip> {};

TEST_P(ParseRender, RendersTheFixedForm) {
    const RoundTrip& c = GetParam();
    CMail mail;
    // The expected text is built before `ParseHeaders` runs, because a Message-ID or Date in the
    // input replaces the stamped ones. Only the constructor's values match the placeholders.
    const std::string expected = Substitute(c.expected, mail);
    mail.ParseHeaders(c.input);
    std::string out;
    mail.Render(out, c.mode);
    EXPECT_EQ(expected, out);
    // For the remaining cases, parsing the rendered output and rendering again must give the same
    // bytes.
    if (!c.fixedPoint) return;
    CMail again;
    again.ParseHeaders(out);
    std::string second;
    again.Render(second, c.mode);
    EXPECT_EQ(out, second);
}

// Each case's `name` becomes the test name, so a failure points straight at its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRender,
    testing::Values(
        RoundTrip{"FoldedSubjectKeepsCrLfTab",
                  "Subject: Hello\r\n\tWorld\r\n" + kIdDate + "\r\nbody", RM::NoEnvelope,
                  "Message-ID: <id@host>\r\nSubject: Hello\r\n\tWorld\r\nDate: d\r\n\r\nbody"},
        RoundTrip{"HeaderBlockEndsAtEndOfData", kIdDate + "X-Foo: bar", RM::NoEnvelope,
                  kIdDate + "X-Foo: bar\r\n\r\n"},
        RoundTrip{"HeaderBlockEndsWithCrLfAtEndOfData", kIdDate + "X-Foo: bar\r\n", RM::NoEnvelope,
                  kIdDate + "X-Foo: bar\r\n\r\n"},
        RoundTrip{"BodyBeginningWithBlankAndEmptyLines",
                  kIdDate + "\r\n \tindented\r\n\r\n\r\n.dot", RM::NoEnvelope,
                  kIdDate + "\r\n \tindented\r\n\r\n\r\n.dot"},
        RoundTrip{"EmptyHeaderBlockKeepsBody", "\r\nX-Not: a header\r\n", RM::NoEnvelope,
                  "Message-ID: <{ID}>\r\nDate: {DATE}\r\n\r\nX-Not: a header\r\n"},
        RoundTrip{"OtherLetterCasesKeptVerbatimAfterContentLanguage",
                  "SUBJECT: A\r\nsubject: b\r\nReferences: <r@x>\r\nContent-Language: de\r\n"
                  "FROM: x\r\nno colon here\r\n" +
                      kIdDate + "\r\n",
                  RM::NoEnvelope,
                  kIdDate + "Content-Language: de\r\nSUBJECT: A\r\nsubject: b\r\nFROM: x\r\n"
                            "no colon here\r\nReferences: <r@x>\r\n\r\n"},
        RoundTrip{"MessageIdWithoutBrackets", "Message-Id: abc@def\r\nDate: d\r\n\r\n",
                  RM::NoEnvelope, "Message-ID: <abc@def>\r\nDate: d\r\n\r\n"},
        RoundTrip{"EnvelopeOnlyGetsFromAndTo",
                  "X-Envelope-From: <s@a>\r\nX-Envelope-To: <r@b>\r\n" + kIdDate + "\r\nx",
                  RM::NoEnvelope,
                  "Message-ID: <id@host>\r\nFrom: <s@a>\r\nTo: <r@b>\r\nDate: d\r\n\r\nx"},
        RoundTrip{"OldEnvelopeNamesRenderedNew",
                  "x-sender: s@a\r\nx-receiver: r@b\r\n" + kIdDate + "\r\n", RM::EnvelopeHeaders,
                  "X-Envelope-From: <s@a>\r\nX-Envelope-To: <r@b>\r\nMessage-ID: <id@host>\r\n"
                  "From: <s@a>\r\nTo: <r@b>\r\nDate: d\r\n\r\n"},
        RoundTrip{"NullSenderKeepsEmptyBrackets",
                  "X-Envelope-From: <>\r\nX-Envelope-To: <r@b>\r\n" + kIdDate + "\r\n",
                  RM::EnvelopeHeaders,
                  "X-Envelope-From: <>\r\nX-Envelope-To: <r@b>\r\nMessage-ID: <id@host>\r\n"
                  "From: <>\r\nTo: <r@b>\r\nDate: d\r\n\r\n"},
        RoundTrip{"NullSenderHasNoReturnPathLine",
                  "X-Envelope-From: <>\r\nX-Envelope-To: <r@b>\r\n" + kIdDate + "\r\n",
                  RM::ReturnPathHeader,
                  "Message-ID: <id@host>\r\nFrom: <>\r\nTo: <r@b>\r\nDate: d\r\n\r\n"},
        RoundTrip{"ReturnPathConsumedInEnvelopeMode", "Return-Path: <rp@x>\r\n" + kIdDate + "\r\n",
                  RM::EnvelopeHeaders,
                  "X-Envelope-From: <>\r\nX-Envelope-To: <>\r\nMessage-ID: <id@host>\r\n"
                  "From: <rp@x>\r\nDate: d\r\n\r\n",
                  false},
        RoundTrip{
            "ReturnPathWrittenInReturnPathMode", "Return-Path: Ann <rp@x>\r\n" + kIdDate + "\r\n",
            RM::ReturnPathHeader,
            "Return-Path: <rp@x>\r\nMessage-ID: <id@host>\r\nFrom: <rp@x>\r\nDate: d\r\n\r\n"},
        RoundTrip{"PrecedenceDropped", "Precedence: bulk\r\n" + kIdDate + "\r\n", RM::NoEnvelope,
                  kIdDate + "\r\n"},
        RoundTrip{"FixedOrderWhateverTheInputOrder",
                  "Reply-To: R <rt@x>\r\nIn-Reply-To: <irt@x>\r\nReferences: a <ref@x>\r\n"
                  "X-Other: o\r\nContent-Language: en\r\n"
                  "Content-Transfer-Encoding: 7bit\r\nContent-Type: text/plain\r\n"
                  "MIME-Version: 1.0\r\nDisposition-Notification-To: D <dnt@x>\r\n"
                  "Return-Receipt-To: rrt@x (me)\r\nDate: d\r\nSubject: s\r\nTo: T <t@x>\r\n"
                  "Organization: org\r\nFrom: F <f@x>\r\nMessage-ID: <id@host>\r\n"
                  "Received: from b\r\nReceived: from a\r\n\r\nB",
                  RM::NoEnvelope,
                  "Received: from b\r\nReceived: from a\r\nMessage-ID: <id@host>\r\n"
                  "From: F <f@x>\r\nOrganization: org\r\nTo: T <t@x>\r\nSubject: s\r\nDate: d\r\n"
                  "Return-Receipt-To: <rrt@x>\r\nDisposition-Notification-To: <dnt@x>\r\n"
                  "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                  "Content-Transfer-Encoding: 7bit\r\nContent-Language: en\r\nX-Other: o\r\n"
                  "References: <ref@x>\r\nIn-Reply-To: <irt@x>\r\nReply-To: <rt@x>\r\n\r\nB"},
        RoundTrip{"FoldedOtherHeaderKeptWhole", "X-Long: a\r\n b\r\n" + kIdDate + "\r\n",
                  RM::NoEnvelope, kIdDate + "X-Long: a\r\n b\r\n\r\n"},
        RoundTrip{"MissingIdAndDateAreStamped", "Subject: s\r\n\r\nb", RM::NoEnvelope,
                  "Message-ID: <{ID}>\r\nSubject: s\r\nDate: {DATE}\r\n\r\nb"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(Mail, QueueFileEnvelopeDecidesAndOwnFromToReplaceProvisionalOnes) {
    CMail mail;
    mail.ParseHeaders(
        "X-Envelope-From: <s@a>\r\nX-Envelope-To: <r@b>\r\nFrom: Ann <ann@a>\r\n"
        "To: Bob <bob@b>\r\nSubject: Hi\r\n\r\nbody");
    // The X-Envelope lines set the envelope sender and recipient, and the return path follows the
    // envelope sender. From and To keep their display names.
    EXPECT_EQ("s@a", mail.GetEnvelopeFrom());
    EXPECT_EQ("r@b", mail.GetEnvelopeTo());
    EXPECT_EQ("s@a", mail.GetReturnPath());
    EXPECT_EQ("Ann <ann@a>", mail.GetFrom());
    EXPECT_EQ("Bob <bob@b>", mail.GetTo());
    EXPECT_EQ("Hi", mail.GetSubject());
    EXPECT_EQ("body", mail.GetBody());
}

TEST(Mail, SpoolFileReloadedTakesRecipientFromTo) {
    CMail queued;
    queued.ParseHeaders(
        "X-Envelope-From: <s@a>\r\nX-Envelope-To: <r@b>\r\nTo: Bob <bob@b>\r\n\r\n");
    std::string spool;
    // `ReturnPathHeader` mode writes Return-Path but no X-Envelope lines. Reparsing therefore
    // leaves the envelope sender empty and takes the recipient from the To address, "bob@b".
    queued.Render(spool, RenderMode::ReturnPathHeader);
    EXPECT_TRUE(spool.starts_with("Return-Path: <s@a>\r\n"));

    CMail reloaded;
    reloaded.ParseHeaders(spool);
    EXPECT_EQ("", reloaded.GetEnvelopeFrom());
    EXPECT_EQ("bob@b", reloaded.GetEnvelopeTo());
    EXPECT_EQ("s@a", reloaded.GetReturnPath());
}

TEST(Mail, ReceivedKeepOrderAndAddReceivedFirstComesBefore) {
    CMail mail;
    mail.ParseHeaders("Received: one\r\nReceived:\ttwo\r\n\r\n");
    // The prepended value keeps its folding verbatim and comes before the two parsed ones, whose
    // leading space or tab after the colon is dropped.
    mail.AddReceivedFirst("mine\r\n\tby me");
    EXPECT_THAT(mail.GetReceived(), testing::ElementsAre("mine\r\n\tby me", "one", "two"));
    std::string out;
    mail.Render(out, RenderMode::NoEnvelope);
    EXPECT_TRUE(out.starts_with("Received: mine\r\n\tby me\r\nReceived: one\r\nReceived: two\r\n"));
}

TEST(Mail, SettersFillOnlyEmptyFields) {
    CMail mail;
    // The return path is set first, so the later `SetEnvelopeFrom` leaves it as "rp@x". Likewise
    // To, set before `SetEnvelopeTo`, keeps "Bob <bob@b>".
    mail.SetReturnPath("rp@x");
    mail.SetEnvelopeFrom("s@a");  // Return-Path and From already set
    mail.SetFrom("Ann <ann@a>");
    EXPECT_EQ("rp@x", mail.GetReturnPath());
    EXPECT_EQ("Ann <ann@a>", mail.GetFrom());
    mail.SetTo("Bob <bob@b>");
    mail.SetEnvelopeTo("r@b");
    EXPECT_EQ("Bob <bob@b>", mail.GetTo());
    EXPECT_EQ("r@b", mail.GetEnvelopeTo());
}

TEST(Mail, ContentTypeAndEncodingCompareWholeValueIgnoringCase) {
    CMail mail;
    mail.ParseHeaders(
        "Content-Type: TEXT/plain;\r\n\tcharset=\"Windows-1252\"\r\n"
        "Content-Transfer-Encoding: Quoted-Printable\r\n\r\n");
    // The comparison ignores case but covers the whole value, including the CRLF-tab folding. A
    // single space in place of the fold fails, and so does a trailing space on the encoding.
    EXPECT_TRUE(mail.IsContentType("text/plain;\r\n\tcharset=\"windows-1252\""));
    EXPECT_FALSE(mail.IsContentType("text/plain; charset=\"windows-1252\""));
    EXPECT_TRUE(mail.IsTransferEncoding("quoted-printable"));
    EXPECT_FALSE(mail.IsTransferEncoding("quoted-printable "));
}

TEST(Mail, RenderReplacesOutputContent) {
    CMail mail;
    mail.ParseHeaders("Message-ID: <i@h>\r\n\r\nb");
    // Pre-filled so the test can tell that `Render` replaces the string's content rather than
    // appending to it.
    std::string out = "old content";
    mail.Render(out, RenderMode::NoEnvelope);
    EXPECT_TRUE(out.starts_with("Message-ID: <i@h>\r\n"));
}

struct AddressCase {
    std::string text;
    std::string expected;
};

TEST(AddressText, ExtractAddress) {
    // Angle brackets win over the surrounding text and are trimmed inside. A "<" within quotes is
    // not taken as the start of an address. With several addresses, the last one is returned. A
    // bare word is trimmed and returned as it is.
    const AddressCase cases[] = {
        {"Ann Example <ann@example.org>", "ann@example.org"},
        {"ann@example.org (Ann Example)", "ann@example.org"},
        {"  word  ", "word"},
        {"<>", ""},
        {"< spaced@x >", "spaced@x"},
        {"\"a <b\" <c@d>", "c@d"},
        {"<a@b>, <c@d>", "c@d"},  // several addresses: the last one
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, ExtractAddress(c.text)) << c.text;
}

TEST(AddressText, ReplaceAddressDomain) {
    EXPECT_EQ("ann@new.org", ReplaceAddressDomain("ann@old.org", "new.org"));
    // The local part is taken up to the first "@" and the new domain is attached. A name without
    // "@" gains the domain, and an empty domain leaves the address unchanged.
    EXPECT_EQ("ann@new.org", ReplaceAddressDomain("ann@old@odd", "new.org"));
    EXPECT_EQ("ann@new.org", ReplaceAddressDomain("ann", "new.org"));
    EXPECT_EQ("ann@old.org", ReplaceAddressDomain("ann@old.org", ""));
}

// Sets TZ for one test and restores it.
class ZoneGuard {
  public:
    // Saves any existing TZ before overwriting it. `tzset` makes the C library reread TZ, so
    // `mktime` and `localtime` use the new zone at once.
    explicit ZoneGuard(const char* zone) {
        // The comma expression stores the old value and records that one existed. Without that
        // record, the destructor could not tell an empty TZ from an unset one.
        if (const char* old = std::getenv("TZ")) saved_ = old, hadZone_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (hadZone_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Copying is deleted so TZ is restored exactly once, by the one guard that changed it.
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

  private:
    std::string saved_;
    bool hadZone_ = false;
};

// Converts a local wall-clock time to `time_t` in the current TZ. Month and year are shifted to
// `tm`'s conventions. `tm_isdst = -1` lets `mktime` decide whether daylight saving applies on that
// date.
std::time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(Mail, ConstructionStampsMessageIdAndDate) {
    // The POSIX TZ string means UTC+1, with summer time from the last Sunday of March to the last
    // Sunday of October at 03:00. On 1 March 2027 the offset is therefore +0100.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const CMail mail(LocalTimeOf(2027, 3, 1, 9, 5, 3));
    char pid[32];
    // The Message-ID is the 14 local time digits, then the process id padded to at least four
    // digits, then "@" and the canonical host name.
    std::snprintf(pid, sizeof pid, "%04ld", static_cast<long>(::getpid()));
    EXPECT_EQ(std::string("20270301090503") + pid + "@" + LocalCanonicalHostName(),
              mail.GetMessageId());
    EXPECT_EQ("1 Mar 2027 09:05:03 +0100", mail.GetDate());
}

TEST(MailDate, ZoneOffsetIncludesDaylightSavingAndHalfHours) {
    struct Case {
        const char* zone;
        int month;
        const char* expected;
    };
    // POSIX TZ offsets are written west-positive, so "EST5" renders as -0500 and "IST-5:30" as
    // +0530. The CET rows check that July picks up the summer hour.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 12, "+0100"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 7, "+0200"},
        {"EST5", 12, "-0500"},
        {"IST-5:30", 12, "+0530"},
        {"NST3:30", 12, "-0330"},
        {"UTC0", 12, "+0000"},
    };
    for (const Case& c : cases) {
        ZoneGuard zone(c.zone);
        EXPECT_EQ(c.expected, FormatZoneOffset(LocalTime(LocalTimeOf(2026, c.month, 7, 13, 5, 9))))
            << c.zone;
    }
}

TEST(MailDate, ReceivedDateAndFieldDate) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::tm local = LocalTime(LocalTimeOf(2026, 12, 7, 13, 5, 9));
    EXPECT_EQ("7 Dec 2026 13:05:09 +0100", FormatDateField(local));
    // The Received form adds a weekday ahead of the field date. The digits form is YYYYMMDDhhmmss,
    // as used in the Message-ID.
    EXPECT_EQ("Mon, 7 Dec 2026 13:05:09 +0100", FormatReceivedDate(local));
    EXPECT_EQ("20261207130509", FormatTimeDigits(local));
}

}  // namespace
}  // namespace qv
