// Pellar's service body: configuration, PID file, listening socket, the accept loop that keeps
// the number of sessions under the limit, and the stop routine.
#include "PellarService.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "PellarTexts.h"
#include "PidFile.h"
#include "Pop3Session.h"
#include "RuntimeTexts.h"
#include "ServiceLog.h"
#include "SessionThread.h"
#include "TextFormat.h"

namespace qv::pellar {
namespace {

constexpr int kWaitHintMs = 3000;
constexpr auto kIdlePause = std::chrono::milliseconds(100);

int ProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

// A client that stops reading in the middle of an answer is given up after the same time as
// one that stops sending; its session then ends at the next read.
void SetSendTimeout(const CServerSocket& socket, int seconds) {
    if (seconds <= 0) return;
    timeval limit{};
    limit.tv_sec = seconds;
    ::setsockopt(socket.Handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

std::string SpoolDirectory(const CConfigFile& config) {
    std::string directory = config.GetString("SpoolDir", kDefaultSpoolDir);
    if (directory.starts_with('/')) return directory;
    return JoinPath(ConfigDirectory(), directory);
}

const ServiceIdentity& CPellarService::Identity() const {
    static const ServiceIdentity identity{kServiceName, kDisplayName, kProgramName, 37};
    return identity;
}

void CPellarService::RunServiceBody(int, char**) {
    ReportServiceStatus(ServiceState::StartPending, 0, kWaitHintMs);
    if (IsDebugMode()) ServiceLog().SetDestination(LogDestination::Console);
    ServiceLog().LogInfo(kLogLaunching);
    CConfigFile config;
    if (!config.LoadFromConfigDir(kConfigFileName)) {
        ServiceLog().LogError(kLogNoConfiguration);
        return;
    }
    const CPidFile pidFile(kServiceName);
    Serve(config);
}

void CPellarService::Serve(const CConfigFile& config) {
    const int sessionLimit = config.GetInt("MaxThreads", kDefaultMaxThreads) * ProcessorCount();
    if (!listener_.Setup(config, kDefaultPort, kDefaultTimeoutSeconds)) {
        ServiceLog().LogError(kLogNoSocket);
        return;
    }
    if (!listener_.Listen(config.GetInt("Backlog", kDefaultBacklog))) {
        ServiceLog().LogError(kLogNoListen);
        return;
    }
    tls_->Configure(config);
    OpenTlsListener(config);
    ServiceLog().LogInfo(kLogLaunched);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);

    const std::string spoolDir = SpoolDirectory(config);
    const int timeout = listener_.TimeoutSeconds();
    const std::shared_ptr<const CTlsServer> tls = tls_;
    const SessionBody session = [spoolDir, timeout, tls](CServerSocket& socket) {
        SetSendTimeout(socket, timeout);
        CPop3Session(socket, spoolDir, tls).Run();
    };
    const SessionBody tlsSession = [spoolDir, timeout, tls](CServerSocket& socket) {
        SetSendTimeout(socket, timeout);
        std::string reason;
        if (!socket.StartServerTls(tls->Context(), reason)) {
            std::string address;
            int port = 0;
            socket.GetPeerAddress(address, port);
            ServiceLog().LogWarning(FormatText(kTextTlsHandshakeFailed, address, port, reason));
            return;
        }
        CPop3Session(socket, spoolDir, tls).Run();
    };
    std::thread tlsThread;
    if (tlsListener_.IsOpen()) {
        tlsThread = std::thread([&] { AcceptLoop(tlsListener_, tlsSession, sessionLimit); });
    }
    AcceptLoop(listener_, session, sessionLimit);
    if (tlsThread.joinable()) tlsThread.join();
}

void CPellarService::OpenTlsListener(const CConfigFile& config) {
    const int port = tls_->Settings().tlsPort;
    if (port == 0 || tls_->Context() == nullptr) return;
    CConfigFile tlsConfig = config;
    tlsConfig.LoadFromText("Port: " + std::to_string(port));
    if (!tlsListener_.Setup(tlsConfig, port, kDefaultTimeoutSeconds) ||
        !tlsListener_.Listen(config.GetInt("Backlog", kDefaultBacklog))) {
        ServiceLog().LogError(kLogNoSocket);
        tlsListener_.Close();
    }
}

void CPellarService::AcceptLoop(CListenSocket& listener, const SessionBody& session,
                                int sessionLimit) {
    AcceptTexts texts;
    texts.accepted = nullptr;
    texts.threadFailed = kLogThreadFailed;
    texts.threadFailedLevel = LogLevel::Error;
    while (!stop_.load()) {
        const bool accepted =
            ActiveSessionCount() < sessionLimit && listener.AcceptConnection(session, texts);
        if (!accepted) {
            std::this_thread::sleep_for(kIdlePause);
            continue;
        }
        std::lock_guard lock(reloadMutex_);
        tls_->Reload();
    }
}

void CPellarService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShuttingDown);
    listener_.Close();
    tlsListener_.Close();
    stop_.store(true);
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShutDown);
}

}  // namespace qv::pellar
