// CHollinService: the receiver's own start (lists, listening sockets), its accept loops with
// the session limit and list reloads, and its stop; the service frame does the rest.
#pragma once

#include <functional>
#include <memory>

#include "ReceiverContext.h"
#include "net/AcceptLoop.h"
#include "net/ServiceListeners.h"
#include "service/ServiceFrame.h"

namespace qv::hollin {

class CHollinService : public CService {
  public:
    const ServiceIdentity& Identity() const override;

  private:
    bool Start() override;
    void Run() override;
    void Stop() override;
    // Start-up steps from the account list to the block list; false when the service cannot
    // serve (the error is logged).
    bool LoadLists();
    void ReloadLists();
    // Binds and listens; the failure is logged when logFailure is set (the first try only).
    bool OpenListeningSocket(bool logFailure);
    // The implicit-TLS listener on TlsPort, used when TLS works at start-up; its connections
    // start with the handshake and are served on threads of the same session limit.
    bool OpenTlsListener(bool logFailure);
    // What the accept loop of a listener opened by `open` serves.
    AcceptLoopPlan SessionPlan(std::function<bool(bool logFailure)> open);

    std::shared_ptr<ReceiverContext> context_ = std::make_shared<ReceiverContext>();
    CServiceListeners listeners_{std::shared_ptr<const CTlsServer>(context_, &context_->tls)};
    long long sessionLimit_ = 0;
    bool listening_ = false;     // the listener was opened at the start
    bool tlsListening_ = false;  // the same for the implicit-TLS listener
};

}  // namespace qv::hollin
