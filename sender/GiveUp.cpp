// Delivery status notifications (multipart/report, delivery-status) and the move of a given-up
// message file to the error directory.
#include "GiveUp.h"

#include <cctype>

#include "Output.h"
#include "SendleTexts.h"
#include "accounts/AddressText.h"
#include "net/LocalHostName.h"
#include "store/Mail.h"
#include "store/MessageFile.h"
#include "text/MailDate.h"
#include "text/PathText.h"

namespace qv::sendle {

namespace {

// Status of a message given up because it grew too old rather than because it was refused.
constexpr const char* kExpiredStatus = "4.4.7";
constexpr const char* kBoundary = "=_qv-delivery-status";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr long kSecondsPerHour = 3600;

// One counter for the whole process; it is handed to SaveNewMessageFile for each notification this
// process queues.
CFileCounter bounceCounter;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "d.ddd.ddd" at the start of `text`: class digit, then two numbers of one to three digits.
std::size_t EnhancedCodeLength(std::string_view text) {
    // Example: "5.1.1 User" passes the class digit and dot, reads "1", the dot, then "1", and
    // stops at the blank, returning 5. Text shorter than 5 cannot hold the shortest code.
    if (text.size() < 5 || (text[0] != '2' && text[0] != '4' && text[0] != '5') || text[1] != '.')
        return 0;
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = at;
        while (at < text.size() && at - start < 3 && IsDigit(text[at])) ++at;
        if (at == start) return 0;
        if (part == 0) {
            if (at >= text.size() || text[at] != '.') return 0;
            ++at;
        }
    }
    // A digit right after the second number means it ran past three digits, as in "5.1.1234", so
    // there is no code.
    return at < text.size() && IsDigit(text[at]) ? 0 : at;
}

// The reply on one line: line ends and other control characters become blanks, runs of
// blanks one blank.
std::string OneLine(std::string_view reply) {
    std::string line;
    for (const char c : reply) {
        // Example: "550-First\r\n550 Second" becomes "550-First 550 Second". No blank is ever
        // added while the line is still empty, so leading blanks vanish.
        const bool blank = IsControlCharacter(c) || c == ' ';
        if (blank) {
            if (!line.empty() && line.back() != ' ') line += ' ';
            continue;
        }
        line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The header block of the DATA buffer, through the CR LF of its last line.
std::string_view OriginalHeaders(std::string_view data) {
    const std::size_t end = data.find(kHeaderEnd);
    // end + 2 keeps the CR LF of the last header but not the empty line; with no empty line the
    // whole buffer is returned.
    if (end != std::string_view::npos) return data.substr(0, end + 2);
    return data;
}

bool QueueNotification(const CFailure& failure, const COutgoingMail& mail,
                       const CSendleConfig& config, std::string& fileName) {
    const std::time_t now = std::time(nullptr);
    CMail bounce(now);
    // The notification text is parsed as headers plus body, then addressed to the original
    // envelope sender; the same `now` dates the report and the file.
    bounce.ParseHeaders(DeliveryStatusText(failure, config.bounceDomain, mail.Data(), now));
    bounce.SetEnvelopeTo(mail.Sender());
    return SaveNewMessageFile(bounce, config.queueDir, RenderMode::EnvelopeHeaders, LocalTime(now),
                              bounceCounter.Take(), nullptr, &fileName);
}

}  // namespace

std::string RefusalStatus(int code, std::string_view reply) {
    if (reply.size() > 4) {
        const std::string_view text = reply.substr(4);
        // The enhanced code must start with the same class digit as the reply itself. "550 5.1.1
        // ..." gives "5.1.1", "550 4.2.0 ..." gives "5.0.0", and code 0 gives "4.0.0".
        if (const std::size_t length = EnhancedCodeLength(text); length != 0 && text[0] == reply[0])
            return std::string(text.substr(0, length));
    }
    return code >= 500 && code <= 599 ? "5.0.0" : "4.0.0";
}

std::string DeliveryStatusText(const CFailure& failure, const std::string& fromDomain,
                               std::string_view originalData, std::time_t now) {
    const std::string host = LocalCanonicalHostName();
    std::string text;
    text += "From: MAILER-DAEMON@" + fromDomain + "\r\n";
    text += "Subject: Undelivered Mail Returned to Sender\r\n";
    text += "Auto-Submitted: auto-replied\r\n";
    text += "MIME-Version: 1.0\r\n";
    // The boundary parameter is folded onto a second line that starts with a tab.
    text += std::string(
                "Content-Type: multipart/report; report-type=delivery-status;\r\n"
                "\tboundary=\"") +
            kBoundary + "\"\r\n";
    text += "\r\n";
    text += "This is a MIME-encapsulated message.\r\n\r\n";
    text += std::string("--") + kBoundary + "\r\n";
    text += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    text += "Your message could not be delivered to <" + failure.recipient + ">.\r\n";
    if (failure.diagnostic.empty()) {
        text += "It could not be sent in time and was given up.\r\n";
    } else {
        text += "The receiving server answered: " + failure.diagnostic + "\r\n";
    }
    // Each later delimiter is preceded by CR LF, which MIME counts as part of the delimiter, so
    // the text above keeps its own line end.
    text += "\r\n--" + std::string(kBoundary) + "\r\n";
    text += "Content-Type: message/delivery-status\r\n\r\n";
    text += "Reporting-MTA: dns; " + host + "\r\n";
    text += "Arrival-Date: " + FormatReceivedDate(LocalTime(failure.arrival)) + "\r\n\r\n";
    text += "Final-Recipient: rfc822; " + failure.recipient + "\r\n";
    text += "Action: failed\r\n";
    text += "Status: " + failure.status + "\r\n";
    if (!failure.exchanger.empty()) text += "Remote-MTA: dns; " + failure.exchanger + "\r\n";
    if (!failure.diagnostic.empty())
        text += "Diagnostic-Code: smtp; " + failure.diagnostic + "\r\n";
    text += "Last-Attempt-Date: " + FormatReceivedDate(LocalTime(now)) + "\r\n";
    text += "\r\n--" + std::string(kBoundary) + "\r\n";
    text += "Content-Type: text/rfc822-headers\r\n\r\n";
    // Only the header block of the original is attached, as the text/rfc822-headers part declares.
    text += OriginalHeaders(originalData);
    text += "\r\n--" + std::string(kBoundary) + "--\r\n";
    return text;
}

bool GiveUpIfDue(COutgoingMail& mail, const CAttemptReport& report, const CSendOptions& options) {
    const CSendleConfig& config = options.config;
    // Nothing is given up when bounces are off, when the run keeps its files, or for a console
    // message.
    if (!config.bounces || options.keep || options.console) return false;
    const std::time_t arrival = mail.FileTime();
    // A BounceAfterHours of 0 or less turns expiry off. A value of 48 means an age of at least
    // 172800 seconds since the file's modification time.
    const bool expired = config.bounceAfterHours > 0 &&
                         std::time(nullptr) - arrival >= config.bounceAfterHours * kSecondsPerHour;
    if (!report.Permanent() && !expired) return false;
    CFailure failure;
    failure.recipient = mail.Recipient();
    failure.status = report.Permanent() ? RefusalStatus(report.code, report.reply) : kExpiredStatus;
    failure.exchanger = report.exchanger;
    // A report with code 0 has no reply to quote, so the notification says the message was given
    // up for time instead.
    if (report.code != 0) failure.diagnostic = OneLine(report.reply);
    failure.arrival = arrival;
    // The file is moved before anything is queued. If the move fails, no notification is written,
    // the file stays where it is and still locked, and false is returned.
    if (!mail.MoveTo(config.errorDir)) {
        PrintF(kTextCouldNotMove, mail.Path().c_str());
        return false;
    }
    PrintF(kTextGivingUp, mail.Path().c_str(), failure.status.c_str());
    // No notification for the null sender: that is how bounces themselves travel.
    if (mail.Sender().empty() || options.bounce) return true;
    std::string fileName;
    if (QueueNotification(failure, mail, config, fileName)) {
        PrintF(kTextBounceQueued, mail.Sender().c_str(), fileName.c_str());
    } else {
        PrintF(kTextBounceFailed, mail.Sender().c_str());
    }
    return true;
}

}  // namespace qv::sendle
