// The stored form of BDAT data, the sender masking and the MaxSize boundary.
#include <gtest/gtest.h>

#include <filesystem>

#include "PeakMemory.h"
#include "QueueMail.h"
#include "QueueWriter.h"
#include "ReceiverSettings.h"
#include "SmtpTexts.h"
#include "TempDir.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "net/LocalHostName.h"
#include "store/Mail.h"
#include "store/MessageFile.h"
#include "text/Format.h"

namespace qv::hollin {
namespace {

// Each pair is a message and its stored form: a dot that starts a line, the very first byte
// included, gets a second dot, a bare LF becomes CR LF, and only the final line end is dropped. So
// "x\r\n\r\n" keeps "x\r\n", and "\n.\n" becomes "\r\n..": the first LF turns into CR LF, the dot
// is doubled and the last LF goes.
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
        {".", ".."},
        {".\r\n.\r\n.", "..\r\n..\r\n.."},
        {"\r\n.\r\n\r\n..x\r\n", "\r\n..\r\n\r\n...x"},
        {"a\r\n.", "a\r\n.."},
    };
    // The input is printed with each failure, since all cases share one loop.
    for (const auto& [in, out] : cases) EXPECT_EQ(ToDataForm(CMessageBuffer(in)).View(), out) << in;
}

// What the queue file shows of the sender: envelope sender, From, Return-Receipt-To and
// Disposition-Notification-To.
struct MaskCase {
    // The envelope sender and the MaskDomain setting under test; an empty maskDomain leaves every
    // address as it came.
    const char* sender;
    const char* maskDomain;
    const char* headers;
    // The last four are what the mail's getters must return; an empty string means the queue file
    // has no such header.
    const char* envelopeFrom;
    const char* from;
    const char* returnReceiptTo;
    const char* notificationTo;
};

// With a mask domain, From loses its display name and becomes the masked sender in angle brackets,
// even when the headers had no From at all; a sender with no domain ("local") gets the mask domain
// added; Disposition-Notification-To shows the masked sender rather than its own address; an empty
// sender stays empty with From "<>". A sender already in the mask domain keeps its From header
// unchanged.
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
        message.data = CMessageBuffer(std::string(c.headers) + "\r\nbody");
        message.sender = c.sender;
        // The copy holds the header block in mail and the body apart in body; the body after the
        // empty line is "body" in every case.
        const QueueCopyMail copy = BuildQueueMail(message, "bob@example.org", settings, 0);
        const CMail& mail = copy.mail;
        SCOPED_TRACE(std::string(c.sender) + " / " + c.maskDomain + " / " + c.headers);
        EXPECT_EQ(mail.GetEnvelopeFrom(), c.envelopeFrom);
        EXPECT_EQ(mail.GetFrom(), c.from);
        EXPECT_EQ(mail.GetReturnReceiptTo(), c.returnReceiptTo);
        EXPECT_EQ(mail.GetDispositionNotificationTo(), c.notificationTo);
        // Masking touches only the sender side: the recipient passed in and the body come through
        // unchanged.
        EXPECT_EQ(mail.GetEnvelopeTo(), "bob@example.org");
        EXPECT_EQ(copy.body, "body");
    }
}

// The queue file as the whole-message model writes it: the message parsed with its body,
// the Received line, the relabelling and the quoted-printable conversion applied to it.
std::string WholeMessageRendering(const ReceivedMessage& message, const std::string& recipient,
                                  const std::string& received, int convertFromQp) {
    // A full CMail is built from the whole received text, headers and body together, as the
    // reference the split copy must match.
    CMail mail(0);
    mail.ParseHeaders(std::string(message.data.View()));
    mail.SetEnvelopeFrom(message.sender);
    mail.SetEnvelopeTo(recipient);
    // The Received line is passed in from the copy's own first Received header, so both renderings
    // carry the same text.
    mail.AddReceivedFirst(received);
    // A windows-1252 text part is relabelled ISO-8859-1 and a note line naming the local host is
    // added.
    if (mail.IsContentType(kTextWindows1252Type)) {
        mail.SetContentType(kTextIso88591Type);
        mail.AddHeaderLine(Format(kTextAutoconvertedLine, LocalCanonicalHostName()));
    }
    // Decoding happens only with the setting on and a quoted-printable Content-Transfer-Encoding.
    if (convertFromQp != 0 && mail.IsTransferEncoding(kTextQuotedPrintable))
        mail.ConvertFromQuotedPrintable();
    std::string out;
    mail.Render(out, RenderMode::EnvelopeHeaders);
    return out;
}

// The copies leave the body in the received buffer and decode it there; the file must be
// the same bytes the whole-message model gives, for messages at the edges of the format.
TEST(BuildQueueMail, WritesWhatTheWholeMessageModelWrites) {
    using namespace std::string_literals;
    // Edge cases: no header block, a header block with no empty line, folded headers, bare LFs, a
    // soft break and a cut-off escape ("=4"), a NUL byte (kept by the s literal), a folded
    // windows-1252 charset, and a quoted-printable header with no body.
    const std::string messages[] = {
        "",
        "\r\n",
        "\r\nbody right away\r\n..dot",
        "Subject: header only, no empty line",
        "Subject: x\r\n",
        "Subject: a\r\n\tfolded\r\nno colon\r\n\r\n\tbody begins with a tab\r\n..dot\r\nlast",
        "Subject: bare\nLF\r\n\r\nbody\n.\nmore\r\n\r\n\r\n",
        "From: a\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nA=3DB=\r\nsoft=0Aend=4",
        "Content-Transfer-Encoding: Quoted-Printable\r\n\r\nx=41\0rest=42"s,
        "Content-Type: text/plain;\r\n\tcharset=\"windows-1252\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n=E9t=E9\r\n",
        "Content-Transfer-Encoding: quoted-printable\r\n",
    };
    // Both settings are run, so the decoding and the plain path are each compared.
    for (const int convertFromQp : {0, 1}) {
        for (const std::string& data : messages) {
            SCOPED_TRACE(testing::Message() << "ConvertFromQP " << convertFromQp << ": " << data);
            ReceiverSettings settings;
            settings.convertFromQp = convertFromQp;
            ReceivedMessage message;
            message.data = CMessageBuffer(data);
            message.sender = "a@remote.example";
            // Conversion runs on message before the copy is built, matching the order in which
            // queueing uses them.
            ConvertReceivedBody(message, settings);
            const QueueCopyMail copy = BuildQueueMail(message, "bob@example.org", settings, 0);
            std::string written;
            copy.mail.RenderHeaderBlock(written, RenderMode::EnvelopeHeaders);
            // The queue file is the header block followed directly by the body bytes.
            written += copy.body;

            // A fresh message is parsed from data because ConvertReceivedBody may have decoded
            // message.data in place.
            ReceivedMessage original;
            original.data = CMessageBuffer(data);
            original.sender = message.sender;
            EXPECT_EQ(WholeMessageRendering(original, "bob@example.org",
                                            copy.mail.GetReceived().front(), convertFromQp),
                      written);
        }
    }
}

// BDAT data brought into the stored form, a quoted-printable body decoded and two queue
// files written: all of it in the buffer that holds the message, without a second copy.
TEST(QueueMessage, HoldsALargeMessageOnce) {
    // Without resident set sizes the peak cannot be measured, so the test is skipped.
    if (!test::kResidentSizesTell) GTEST_SKIP() << "no resident sizes under this sanitizer";
    constexpr std::size_t kSize = 64 << 20;
    const std::string line = ".a line that begins with a dot, =3D and a soft break=\r\n";
    // Every line starts with a dot, which the stored form doubles, and ends in a soft break with
    // "=3D", which decoding removes; lines are added only while the message stays within 64 MiB.
    CMessageBuffer chunks("Subject: big\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
    while (chunks.Size() + line.size() <= kSize) chunks.Append(line);

    test::TempDir dir;
    ReceiverSettings settings;
    settings.queueDir = dir.Path();
    settings.convertFromQp = 1;
    CFileCounter counter;
    ServiceLog().SetCapture([](LogLevel, const std::string&) {});
    // The peak is reset after the 64 MiB input exists, so VmHWM minus this VmRSS is only what
    // converting and queueing add.
    ASSERT_TRUE(test::ResetPeakResident());
    const long long before = test::ResidentBytes("VmRSS");
    ReceivedMessage message;
    // Moving chunks in lets ToDataForm work on the same buffer.
    message.data = ToDataForm(std::move(chunks));
    message.sender = "a@remote.example";
    CSyncBarrier durable(settings.queueDir);
    // Two recipients give two queue files from one buffer.
    const bool queued =
        QueueMessage(message, {"bob@example.org", "ann@example.org"}, settings, counter, durable);
    const long long grown = test::ResidentBytes("VmHWM") - before;
    ServiceLog().SetCapture(nullptr);
    ASSERT_TRUE(queued);
    // For 64 MiB the growth must stay under 32 MiB, which a second full copy of the message would
    // exceed.
    EXPECT_LT(grown, static_cast<long long>(kSize / 2)) << "peak grew by " << grown;

    // The stored form doubled each dot; the decoding then took the soft breaks and "=3D".
    const std::string decodedLine = "..a line that begins with a dot, = and a soft break";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string content = test::TempDir::Read(entry.path().string());
        // The doubled decoded line must follow the header block's empty line and also end the
        // file.
        EXPECT_NE(std::string::npos, content.find("\r\n\r\n" + decodedLine + decodedLine));
        EXPECT_TRUE(content.ends_with(decodedLine + decodedLine));
        // After decoding, the encoding header reads 8bit.
        EXPECT_NE(std::string::npos, content.find("Content-Transfer-Encoding: 8bit\r\n"));
        ++files;
    }
    // One file for each of the two recipients.
    EXPECT_EQ(2U, files);
}

// MaxSize is in KiB: "1" gives a 1024-byte limit.
ReceiverSettings WithMaxSize(const char* value) {
    CConfigFile config;
    config.LoadFromText(std::string("MaxSize: ") + value + "\n");
    return ReceiverSettings::From(config);
}

// A size equal to the limit is already over it: 1023 passes, 1024 is refused, and the reader cap
// is the limit itself. MaxSize 0 means no limit and reader cap 0; a negative value refuses even 0
// bytes and caps readers at 1. Without MaxSize the limit is 1 MiB.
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
