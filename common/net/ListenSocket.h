// CListenSocket: the service's listening socket; accepts connections onto session threads.
#pragma once

#include <string>

#include "config/ConfigFile.h"
#include "config/SettingKeys.h"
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

// The keys of a network service: where it listens, how long a connection may stay silent,
// and how many sessions it serves. Each service hands in its own port and time-out defaults.
struct ListenSettings {
    ListenSettings(int defaultPort, int defaultTimeoutSeconds)
        : port(defaultPort), timeoutSeconds(defaultTimeoutSeconds) {}

    int port;
    std::string interface;  // absent or empty: all local addresses
    int timeoutSeconds;     // 0: none
    int backlog = 5;
    int maxThreads = 4;  // sessions per processor
};

inline constexpr SettingKey<ListenSettings> kListenKeys[] = {
    {"Port", &ListenSettings::port},
    {"Interface", &ListenSettings::interface},
    {"Timeout", &ListenSettings::timeoutSeconds},
    {"Backlog", &ListenSettings::backlog},
    {"MaxThreads", &ListenSettings::maxThreads},
};

class CListenSocket : public CBaseSocket {
  public:
    // Creates the stream socket and binds it to the port on the interface; remembers the
    // time-out for the accepted connections.
    bool Setup(const ListenSettings& settings) { return SetupOnPort(settings, settings.port); }
    // The same on a port given here (a second listener, such as the implicit-TLS one, on the
    // same interface and with the same time-out).
    bool SetupOnPort(const ListenSettings& settings, int port);
    // Setup with the keys of a configuration, the port and time-out defaulting as given.
    bool Setup(const CConfigFile& config, int defaultPort, int defaultTimeoutSeconds);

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
