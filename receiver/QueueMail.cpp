// The per-recipient message of a queue file.
#include "QueueMail.h"

#include "AddressText.h"
#include "LocalHostName.h"
#include "MailDate.h"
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

}  // namespace

CMail BuildQueueMail(const ReceivedMessage& message, const std::string& recipient,
                     const ReceiverSettings& settings, std::time_t now) {
    CMail mail(now);
    mail.ParseHeaders(message.data);
    SetMaskedSender(mail, message.sender, settings.maskDomain);
    mail.SetEnvelopeTo(recipient);
    const std::string& localHost = LocalCanonicalHostName();
    const std::string version = FormatVersion(kSuiteVersion);
    const std::string date = FormatReceivedDate(LocalTime(now));
    if (message.tlsVersion.empty()) {
        mail.AddReceivedFirst(FormatText(kReceivedValue, message.heloName, message.peer.hostName,
                                         message.peer.address, localHost, version, recipient,
                                         date));
    } else {
        mail.AddReceivedFirst(FormatText(kReceivedValueTls, message.heloName, message.peer.hostName,
                                         message.peer.address, localHost, version,
                                         message.tlsVersion, message.tlsCipher, recipient, date));
    }
    if (mail.IsContentType(kWindows1252Type)) {
        mail.SetContentType(kIso88591Type);
        mail.AddHeaderLine(FormatText(kAutoconvertedLine, localHost));
    }
    if (settings.convertFromQp != 0 && mail.IsTransferEncoding(kQuotedPrintable))
        mail.ConvertFromQuotedPrintable();
    return mail;
}

std::string ToDataForm(std::string_view chunks) {
    std::string out;
    out.reserve(chunks.size() + chunks.size() / 64);
    bool lineStart = true;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (lineStart && chunks[i] == '.') out += '.';
        out += chunks[i];
        lineStart = chunks[i] == '\n' && i > 0 && chunks[i - 1] == '\r';
    }
    if (out.ends_with("\r\n")) out.resize(out.size() - 2);
    return out;
}

}  // namespace qv::hollin
