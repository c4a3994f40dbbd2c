// CHollinService: the receiver's own start (lists, listening sockets), its accept loops with
// the session limit and list reloads, and its stop; the service frame does the rest.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "ReceiverContext.h"
#include "net/AcceptLoop.h"
#include "net/ListenSocket.h"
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
    bool UsesTlsPort() const;
    bool OpenTlsListener(bool logFailure);
    AcceptLoopPlan SessionPlan(long long sessionLimit, bool implicitTls);

    std::shared_ptr<ReceiverContext> context_ = std::make_shared<ReceiverContext>();
    CListenSocket listener_;
    CListenSocket tlsListener_;
    std::thread tlsThread_;
    std::mutex reloadMutex_;  // both accept loops reload the lists
    long long sessionLimit_ = 0;
    bool listening_ = false;     // the listener was opened at the start
    bool tlsListening_ = false;  // the same for the implicit-TLS listener
    std::atomic<bool> stop_{false};
};

}  // namespace qv::hollin
