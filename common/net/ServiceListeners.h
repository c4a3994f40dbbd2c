// CServiceListeners: a network service's listeners, the one on Port and the implicit-TLS one on
// TlsPort, each with its accept loop under one session limit, and their stop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "net/AcceptLoop.h"
#include "net/ListenSocket.h"
#include "tls/TlsServer.h"

namespace qv {

class CServiceListeners {
  public:
    explicit CServiceListeners(std::shared_ptr<const CTlsServer> tls) : tls_(std::move(tls)) {}

    // The listener on Port; the service opens it itself.
    CListenSocket& Plain() { return plain_; }

    // TlsPort is set and TLS works (a certificate was loaded at the start).
    bool UsesTlsPort() const;
    // Binds to TlsPort on the Interface and with the Timeout and Backlog of `listen` and
    // listens; logs `failure` as an error when logFailure is set (the first try only).
    bool OpenTls(const ListenSettings& listen, bool logFailure, const std::string& failure);

    // Runs the plain accept loop on this thread and, when the TLS port is used, the TLS one on
    // a thread of its own, whose sessions start with the handshake; the afterAccept steps of
    // both never run at once. `listening` tells whether each listener was opened before.
    // Returns when both loops have ended.
    void Run(AcceptLoopPlan plain, bool plainListening, AcceptLoopPlan tls, bool tlsListening);

    // Closes both listeners and ends both loops; called on another thread, returns at once.
    void Stop();

  private:
    // The plan with its afterAccept step under the shared lock.
    AcceptLoopPlan Serialized(AcceptLoopPlan plan);

    std::shared_ptr<const CTlsServer> tls_;
    CListenSocket plain_;
    CListenSocket tlsListener_;
    std::mutex afterAcceptMutex_;
    std::atomic<bool> stop_{false};
};

}  // namespace qv
