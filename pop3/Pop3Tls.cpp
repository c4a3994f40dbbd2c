// CAPA, STLS and the TLS requirement for USER and PASS.
#include "PellarTexts.h"
#include "Pop3Session.h"
#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"
#include "text/Format.h"

namespace qv::pellar {

void CPop3Session::Capa(const CommandLine& command) {
    // Without TLS keys the server answers as it always has.
    if (tls_ == nullptr || !tls_->Settings().Configured()) {
        NotImplemented(command);
        return;
    }
    std::string list = std::string(kReplyCapabilityHead) + kReplyCapabilities;
    if (tls_->AllowsAuth(socket_.IsTls())) list += kReplyCapabilityUser;
    if (!socket_.IsTls() && tls_->Context() != nullptr) list += kReplyCapabilityStls;
    Send(list + kReplyListEnd);
}

void CPop3Session::Stls(const CommandLine& command) {
    const auto context = tls_ != nullptr ? tls_->Context() : nullptr;
    if (context == nullptr) {
        NotImplemented(command);
        return;
    }
    if (socket_.IsTls()) {
        Send(kReplyTlsActive);
        return;
    }
    if (!Send(kReplyBeginTls)) return;
    // Whatever the client sent after STLS in clear text is never executed.
    socket_.Buffer().Consume(socket_.Buffer().Pending().size());
    std::string reason;
    if (socket_.StartServerTls(context, reason)) return;
    std::string address;
    int port = 0;
    socket_.GetPeerAddress(address, port);
    ServiceLog().LogWarning(Format(kLogTlsHandshakeFailed, address, port, reason));
    state_ = SessionState::End;
}

bool CPop3Session::RefusedWithoutTls() {
    if (tls_ == nullptr || tls_->AllowsAuth(socket_.IsTls())) return false;
    RestartAuthorization();
    Send(kReplyTlsRequired);
    return true;
}

}  // namespace qv::pellar
