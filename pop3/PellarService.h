// CPellarService: Pellar's start-up, accept loop with its session limit, and stop.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "config/ConfigFile.h"
#include "net/AcceptLoop.h"
#include "net/ListenSocket.h"
#include "service/ServiceFrame.h"
#include "tls/TlsServer.h"

namespace qv::pellar {

// Defaults of the keys of "pellar.cfg".
inline constexpr int kDefaultPort = 110;
inline constexpr int kDefaultBacklog = 5;
inline constexpr int kDefaultMaxThreads = 4;
inline constexpr int kDefaultTimeoutSeconds = 600;
inline constexpr const char* kDefaultSpoolDir = "/var/spool/quorvane/spool";

// The spool directory of the configuration; a relative SpoolDir is taken below the
// configuration directory, so that no session depends on the process's current directory.
std::string SpoolDirectory(const CConfigFile& config);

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
    bool UsesTlsPort() const;
    bool OpenTlsListener(bool logFailure);
    // What one accept loop serves: plain sessions, or sessions that start with the handshake.
    AcceptLoopPlan SessionPlan(long long sessionLimit, bool implicitTls);

    std::shared_ptr<CTlsServer> tls_ = std::make_shared<CTlsServer>();
    std::mutex reloadMutex_;
    CListenSocket tlsListener_;
    CListenSocket listener_;
    bool listening_ = false;     // the listener was opened at the start
    bool tlsListening_ = false;  // the same for the implicit-TLS listener
    std::atomic<bool> stop_{false};
};

}  // namespace qv::pellar
