// STARTTLS: the upgrade of a connection to TLS, and what TLS changes in the EHLO reply and in
// AUTH.
#include <string_view>

#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"
#include "text/Format.h"

namespace qv::hollin {

bool CSmtpSession::AuthAllowed() const {
    return context_.tls.AllowsAuth(connection_.IsTls());
}

std::string CSmtpSession::EhloExtensions() const {
    const bool offerTls = !connection_.IsTls() && context_.tls.Context() != nullptr;
    if (!offerTls && AuthAllowed()) return kReplyEhloExtensions;
    // The list without its AUTH lines where AUTH needs TLS, and with STARTTLS before the last.
    std::string lines;
    std::string_view rest = kReplyEhloExtensions;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n') + 1;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        if (rest.empty() && offerTls) lines += kReplyEhloStartTls;
        if (!AuthAllowed() && line.starts_with(kReplyEhloAuthPrefix)) continue;
        lines += line;
    }
    return lines;
}

void CSmtpSession::StartTls(const CommandLine& command) {
    const auto tls = context_.tls.Context();
    if (tls == nullptr) {
        QueueReply(Format(kReplyNotImplemented, command.verb));
        return;
    }
    if (connection_.IsTls()) {
        QueueReply(kReplyTlsActive);
        return;
    }
    if (!command.first.empty() || !command.second.empty()) {
        QueueReply(kReplyStartTlsSyntax);
        return;
    }
    if (!extended_ || state_ != SmtpState::Greeted) {
        QueueReply(kReplyBadSequence);
        return;
    }
    QueueReply(kReplyStartTls);
    if (!FlushReplies()) return;
    // Whatever the client sent after STARTTLS in clear text is never executed.
    connection_.Buffer().Consume(connection_.Buffer().Pending().size());
    std::string reason;
    if (!connection_.StartServerTls(tls, reason)) {
        ServiceLog().LogWarning(Format(kLogTlsHandshakeFailed, peer_.address, peer_.port, reason));
        broken_ = true;
        return;
    }
    ServiceLog().LogInfo(Format(kLogTlsStarted, peer_.address, peer_.port, connection_.TlsVersion(),
                                connection_.TlsCipher()));
    // The session starts again as after the greeting: the client says EHLO again.
    ResetTransaction();
    state_ = SmtpState::Connected;
    extended_ = false;
    authenticated_ = false;
    heloName_.clear();
}

}  // namespace qv::hollin
