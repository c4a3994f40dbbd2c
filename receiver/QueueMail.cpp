// The per-recipient message of a queue file.
#include "QueueMail.h"

#include <cstring>

#include "SmtpTexts.h"
#include "accounts/AddressText.h"
#include "net/LocalHostName.h"
#include "service/Version.h"
#include "text/Format.h"
#include "text/MailDate.h"
#include "text/QuotedPrintable.h"

namespace qv::hollin {

namespace {

void SetMaskedSender(CMail& mail, const std::string& sender, const std::string& maskDomain) {
    // The null sender of a bounce stays null: masked, it would be an address nobody has.
    const std::string masked = sender.empty() ? sender : ReplaceAddressDomain(sender, maskDomain);
    if (masked == sender) {
        mail.SetEnvelopeFrom(sender);
        return;
    }
    mail.SetFrom("<" + masked + ">");
    mail.SetEnvelopeFrom(masked);
    if (!mail.GetReturnReceiptTo().empty())
        mail.SetReturnReceiptTo(ReplaceAddressDomain(mail.GetReturnReceiptTo(), maskDomain));
    if (!mail.GetDispositionNotificationTo().empty()) mail.SetDispositionNotificationTo(masked);
}

// Whether position `i` begins a line: the start of the data or after any LF.
bool StartsLine(std::string_view data, std::size_t i) {
    return i == 0 || data[i - 1] == '\n';
}

// A bare LF (no CR before it) ends a line too: it is stored as CR LF, so that no reader of the
// file sees a line there that the stored form does not show.
bool IsBareLineFeed(std::string_view data, std::size_t i) {
    return data[i] == '\n' && (i == 0 || data[i - 1] != '\r');
}

// The bytes ToDataForm adds: a CR before each bare LF, a dot before each line-start dot.
std::size_t CountInsertions(std::string_view data) {
    std::size_t count = data.starts_with('.') ? 1 : 0;
    for (auto at = data.find('\n'); at != std::string_view::npos; at = data.find('\n', at + 1)) {
        if (IsBareLineFeed(data, at)) ++count;
        if (at + 1 < data.size() && data[at + 1] == '.') ++count;
    }
    return count;
}

}  // namespace

void ConvertReceivedBody(ReceivedMessage& message, const ReceiverSettings& settings) {
    if (settings.convertFromQp == 0 || message.bodyConverted) return;
    CMail probe(0);
    const std::size_t bodyStart = probe.ParseHeaderBlock(message.data.View());
    if (!probe.IsTransferEncoding(kTextQuotedPrintable)) return;
    QuotedPrintableDecodeInPlace(message.data, bodyStart);
    message.bodyConverted = true;
}

QueueCopyMail BuildQueueMail(const ReceivedMessage& message, const std::string& recipient,
                             const ReceiverSettings& settings, std::time_t now) {
    QueueCopyMail copy{CMail(now), {}};
    CMail& mail = copy.mail;
    const std::string_view data = message.data.View();
    copy.body = data.substr(mail.ParseHeaderBlock(data));
    SetMaskedSender(mail, message.sender, settings.maskDomain);
    mail.SetEnvelopeTo(recipient);
    const std::string& localHost = LocalCanonicalHostName();
    const std::string version = FormatVersion(kSuiteVersion);
    const std::string date = FormatReceivedDate(LocalTime(now));
    if (message.tlsVersion.empty()) {
        mail.AddReceivedFirst(Format(kTextReceivedValue, message.heloName, message.peer.hostName,
                                     message.peer.address, localHost, version, recipient, date));
    } else {
        mail.AddReceivedFirst(Format(kTextReceivedValueTls, message.heloName, message.peer.hostName,
                                     message.peer.address, localHost, version, message.tlsVersion,
                                     message.tlsCipher, recipient, date));
    }
    if (mail.IsContentType(kTextWindows1252Type)) {
        mail.SetContentType(kTextIso88591Type);
        mail.AddHeaderLine(Format(kTextAutoconvertedLine, localHost));
    }
    if (message.bodyConverted) mail.MarkConvertedFromQuotedPrintable();
    return copy;
}

CMessageBuffer ToDataForm(CMessageBuffer chunks) {
    // The final line end goes first (a bare LF counts as one); that changes no line start.
    const std::string_view received = chunks.View();
    if (received.ends_with("\r\n")) {
        chunks.Resize(received.size() - 2);
    } else if (received.ends_with('\n')) {
        chunks.Resize(received.size() - 1);
    }
    const std::size_t inserted = CountInsertions(chunks.View());
    if (inserted == 0) return chunks;
    // Widened in place from the back; what is still to be read lies below the write position.
    std::size_t from = chunks.Size();
    chunks.Resize(from + inserted);
    char* const bytes = chunks.Data();
    const std::string_view widened = chunks.View();
    std::size_t to = chunks.Size();
    while (from > 0) {
        const char c = bytes[--from];
        bytes[--to] = c;
        if (c == '.' && StartsLine(widened, from)) bytes[--to] = '.';
        if (IsBareLineFeed(widened, from)) bytes[--to] = '\r';
    }
    return chunks;
}

}  // namespace qv::hollin
