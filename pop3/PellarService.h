// CPellarService: Pellar's start-up, accept loop with its session limit, and stop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "PellarSettings.h"
#include "net/AcceptLoop.h"
#include "net/ListenSocket.h"
#include "service/ServiceFrame.h"
#include "tls/TlsServer.h"

namespace qv::pellar {

class CPellarService : public CService {
  public:
    const ServiceIdentity& Identity() const override;
    void RunServiceBody(int argc, char** argv) override;
    void StopServiceBody() override;

  private:
    // Binds and listens; the failure is logged when logFailure is set (the first try only).
    bool OpenListener(const PellarSettings& settings, bool logFailure);
    // Listens and accepts until the stop flag is set.
    void Serve(const PellarSettings& settings);
    // The implicit-TLS listener on TlsPort, used when TLS works at start-up.
    bool UsesTlsPort() const;
    bool OpenTlsListener(const PellarSettings& settings, bool logFailure);
    // What one accept loop serves: plain sessions, or sessions that start with the handshake.
    AcceptLoopPlan SessionPlan(const PellarSettings& settings, long long sessionLimit,
                               bool implicitTls);

    std::shared_ptr<CTlsServer> tls_ = std::make_shared<CTlsServer>();
    std::mutex reloadMutex_;
    CListenSocket tlsListener_;
    CListenSocket listener_;
    std::atomic<bool> stop_{false};
};

}  // namespace qv::pellar
