// CListenSocket: the service's listening socket; accepts connections onto session threads.
#pragma once

#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "net/BaseSocket.h"
#include "net/SessionThread.h"
#include "service/RuntimeTexts.h"

namespace qv {

// Log entries of AcceptConnection; "%s" is the peer's dotted address, "%d" its port. A null
// text is not logged. The defaults are the receiver's texts.
struct AcceptTexts {
    const char* accepted = kLogConnectionAccepted;          // information
    const char* threadFailed = kLogConnectionThreadFailed;  // at threadFailedLevel
    LogLevel threadFailedLevel = LogLevel::Info;
};

class CListenSocket : public CBaseSocket {
  public:
    // Creates the stream socket and binds it to the key Port (default given) on the address of
    // the key Interface (absent or empty: all local addresses); remembers the key Timeout
    // (seconds, default given, 0 = none) for the accepted connections.
    bool Setup(const CConfigFile& config, int defaultPort, int defaultTimeoutSeconds);
    // The same on a port given here rather than by the key Port (a second listener, such as
    // the implicit-TLS one, on the same Interface and with the same Timeout).
    bool SetupOnPort(const CConfigFile& config, int port, int defaultTimeoutSeconds);

    // Listens with at least the system's default queue (SOMAXCONN) whatever the backlog asks:
    // Linux drops a connection attempt that finds the queue full, and that client retries only
    // a second or more later; in the queue, clients beyond the session limit wait their turn in
    // arrival order.
    bool ListenForSessions(int backlog);

    // Blocks until a connection arrives, then runs body on a session thread of its own
    // (StartSessionThread) with the receive and send time-outs set. False when nothing was accepted
    // or the thread could not start. Logs the texts through the process logger.
    bool AcceptConnection(const SessionBody& body, const AcceptTexts& texts = {});

    int TimeoutSeconds() const { return timeoutSeconds_; }

  private:
    int timeoutSeconds_ = 0;
};

}  // namespace qv
