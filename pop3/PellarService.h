// CPellarService: Pellar's start-up, accept loop with its session limit, and stop.
#pragma once

#include <functional>
#include <memory>

#include "PellarSettings.h"
#include "net/AcceptLoop.h"
#include "net/ServiceListeners.h"
#include "service/ServiceFrame.h"
#include "tls/TlsServer.h"

namespace qv::pellar {

class CPellarService : public CService {
  public:
    const ServiceIdentity& Identity() const override;

  private:
    bool Start() override;
    void Run() override;
    void Stop() override;
    // Binds and listens; the failure is logged when logFailure is set (the first try only).
    bool OpenListener(bool logFailure);
    // The implicit-TLS listener on TlsPort, used when TLS works at start-up.
    bool OpenTlsListener(bool logFailure);
    // What the accept loop of a listener opened by `open` serves.
    AcceptLoopPlan SessionPlan(long long sessionLimit, std::function<bool(bool logFailure)> open);

    PellarSettings settings_;  // read at the start
    std::shared_ptr<CTlsServer> tls_ = std::make_shared<CTlsServer>();
    CServiceListeners listeners_{tls_};
    bool listening_ = false;     // the listener was opened at the start
    bool tlsListening_ = false;  // the same for the implicit-TLS listener
};

}  // namespace qv::pellar
