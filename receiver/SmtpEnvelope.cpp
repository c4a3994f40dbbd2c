// MAIL and RCPT: the sender check, the sender block list, the recipient limit, local
// recipients and the relay policy.
#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "accounts/AddressRanges.h"
#include "accounts/AddressText.h"
#include "text/Format.h"

namespace qv::hollin {

void CSmtpSession::Mail(const CommandLine& command) {
    // The reset comes before every check, so it takes effect even when this MAIL is refused.
    ResetTransaction();
    std::string sender = EnvelopeAddress(command);
    // A control character (a bare CR, say) could end a line inside the queue file.
    if (HasControlCharacter(command.rest) ||
        (!sender.empty() && context_.settings.checkSender != 0 &&
         !CMailAddress(sender, context_.Lists()).IsValidRecipient())) {
        // An empty sender (the null reverse path) skips the CheckSender lookup but not the
        // control-character test.
        QueueReply(kReplySenderNotValid);
        return;
    }
    if (context_.blocks.IsBlockedSender(sender)) {
        QueueReply(Format(kReplySenderBlocked, sender));
        return;
    }
    QueueReply(Format(kReplySenderOk, sender));
    // The sender and the state change only once every check has passed.
    sender_ = std::move(sender);
    state_ = SmtpState::SenderGiven;
}

void CSmtpSession::Rcpt(const CommandLine& command) {
    const int limit = context_.settings.maxRecipients;
    // MaxRecipients 0 means no limit; with 100, the 101st RCPT is refused as 100 >= 100, and a
    // negative limit refuses every RCPT.
    if (limit != 0 && static_cast<long long>(recipients_.size()) >= limit) {
        QueueReply(kReplyTooManyRecipients);
        return;
    }
    std::string recipient = EnvelopeAddress(command);
    const CMailAddress address(recipient, context_.Lists());
    if (HasControlCharacter(command.rest) || !address.IsValidRecipient()) {
        QueueReply(Format(kReplyRecipientNotFound, ReplaceControlCharacters(recipient)));
        return;
    }
    // A local domain is accepted whatever the peer; only other domains need the relay test.
    if (address.IsLocalDomain()) {
        QueueReply(Format(kReplyRecipientOk, recipient));
    } else if (IsRelayAllowed()) {
        const std::string& alternative = context_.settings.alt251Reply;
        QueueReply(alternative.empty() ? Format(kReplyWillForward, recipient)
                                       : Format(kReplyAlt251, alternative));
    } else {
        QueueReply(kReplyRelayDenied);
        return;
    }
    // Only accepted recipients reach the list; every refusal above returns first.
    recipients_.push_back(std::move(recipient));
}

bool CSmtpSession::IsRelayAllowed() const {
    // Authentication alone allows relaying from any peer address.
    return authenticated_ || AddressInRanges(peer_.address, context_.settings.allowRelay);
}

}  // namespace qv::hollin
