// The per-recipient message of a queue file.
#include "QueueMail.h"

#include <cstring>

#include "AddressText.h"
#include "LocalHostName.h"
#include "MailDate.h"
#include "QuotedPrintable.h"
#include "SmtpTexts.h"
#include "TextFormat.h"
#include "Version.h"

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

// Whether position `i` begins a line: the start of the data or after CR LF.
bool StartsLine(std::string_view data, std::size_t i) {
    return i == 0 || (i >= 2 && data[i - 2] == '\r' && data[i - 1] == '\n');
}

std::size_t CountLineStartDots(std::string_view data) {
    std::size_t dots = data.starts_with('.') ? 1 : 0;
    for (auto at = data.find("\r\n."); at != std::string_view::npos;
         at = data.find("\r\n.", at + 2))
        ++dots;
    return dots;
}

}  // namespace

void ConvertReceivedBody(ReceivedMessage& message, const ReceiverSettings& settings) {
    if (settings.convertFromQp == 0 || message.bodyConverted) return;
    CMail probe(0);
    const std::size_t bodyStart = probe.ParseHeaderBlock(message.data);
    if (!probe.IsTransferEncoding(kQuotedPrintable)) return;
    QuotedPrintableDecodeInPlace(message.data, bodyStart);
    message.bodyConverted = true;
}

QueueCopyMail BuildQueueMail(const ReceivedMessage& message, const std::string& recipient,
                             const ReceiverSettings& settings, std::time_t now) {
    QueueCopyMail copy{CMail(now), {}};
    CMail& mail = copy.mail;
    copy.body = std::string_view(message.data).substr(mail.ParseHeaderBlock(message.data));
    SetMaskedSender(mail, message.sender, settings.maskDomain);
    mail.SetEnvelopeTo(recipient);
    const std::string& localHost = LocalCanonicalHostName();
    mail.AddReceivedFirst(FormatText(kReceivedValue, message.heloName, message.peer.hostName,
                                     message.peer.address, localHost, FormatVersion(kSuiteVersion),
                                     recipient, FormatReceivedDate(LocalTime(now))));
    if (mail.IsContentType(kWindows1252Type)) {
        mail.SetContentType(kIso88591Type);
        mail.AddHeaderLine(FormatText(kAutoconvertedLine, localHost));
    }
    if (message.bodyConverted) mail.MarkConvertedFromQuotedPrintable();
    return copy;
}

std::string ToDataForm(std::string chunks) {
    // Dropping the final line end first changes no line start before it.
    if (chunks.ends_with("\r\n")) chunks.resize(chunks.size() - 2);
    std::size_t dots = CountLineStartDots(chunks);
    if (dots == 0) return chunks;
    // Widened in place from the back: each run from a doubled dot to the end of what is left
    // moves up by the number of dots still to come before it.
    std::size_t end = chunks.size();
    chunks.resize(end + dots);
    std::size_t to = chunks.size();
    while (dots > 0) {
        std::size_t dot = end;
        do {
            dot = chunks.rfind('.', dot - 1);
        } while (!StartsLine(chunks, dot));
        to -= end - dot;
        std::memmove(chunks.data() + to, chunks.data() + dot, end - dot);
        chunks[--to] = '.';
        --dots;
        end = dot;
    }
    return chunks;
}

}  // namespace qv::hollin
