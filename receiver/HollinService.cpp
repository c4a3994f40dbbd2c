// The receiver's service body: start-up, accept loop and stop.
#include "HollinService.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "PidFile.h"
#include "RuntimeTexts.h"
#include "ServiceLog.h"
#include "SessionThread.h"
#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "TextFormat.h"

namespace qv::hollin {

namespace {

constexpr int kWaitHintMs = 3000;
constexpr auto kIdleSleep = std::chrono::milliseconds(100);

// A client that stops reading must not hold its session thread for ever: replies that cannot
// be sent within the time-out fail like any other send error.
void SetSendTimeout(const CServerSocket& connection, int seconds) {
    if (seconds <= 0) return;
    const timeval limit{seconds, 0};
    setsockopt(connection.Handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

int ProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace

const ServiceIdentity& CHollinService::Identity() const {
    static const ServiceIdentity identity{kServiceName, kDisplayName, kProgramName, 37};
    return identity;
}

void CHollinService::RunServiceBody(int /*argc*/, char** /*argv*/) {
    ReportServiceStatus(ServiceState::StartPending, 0, kWaitHintMs);
    if (IsDebugMode()) ProcessLog().SetDestination(LogDestination::Console);
    ProcessLog().LogInfo(kLogLaunching);
    if (!config_.LoadFromConfigDir(kConfigFileName)) {
        ProcessLog().LogError(kLogNoConfiguration);
        return;
    }
    const CPidFile pidFile(kServiceName);
    context_->settings = ReceiverSettings::From(config_);
    if (!LoadLists()) return;
    context_->tls.Configure(config_);
    const long long sessionLimit =
        static_cast<long long>(context_->settings.maxThreads) * ProcessorCount();
    OpenListeningSocket();
    OpenTlsListener();
    ProcessLog().LogInfo(kLogOperational);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);
    if (tlsListener_.IsOpen())
        tlsThread_ = std::thread([this, sessionLimit] { TlsAcceptLoop(sessionLimit); });
    AcceptLoop(sessionLimit);
    if (tlsThread_.joinable()) tlsThread_.join();
}

void CHollinService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ProcessLog().LogInfo(kLogShuttingDown);
    listener_.Close();
    tlsListener_.Close();
    stop_ = true;
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ProcessLog().LogInfo(kLogShutDown);
}

bool CHollinService::LoadLists() {
    ReceiverContext& context = *context_;
    if (!context.accounts.Load(context.settings.spoolDir)) {
        ProcessLog().LogError(kLogNoUserList);
        return false;
    }
    if (!context.domains.Load("domains", kConfigDirVariable)) {
        ProcessLog().LogInfo(kLogNoDomains);
        return false;
    }
    if (!context.aliases.Load("aliases", kConfigDirVariable)) {
        ProcessLog().LogInfo(kLogNoAliases);
        return false;
    }
    if (!context.blocks.Load("blocklist", kConfigDirVariable))
        ProcessLog().LogInfo(kLogNoBlocklist);
    return true;
}

void CHollinService::ReloadLists() {
    std::lock_guard lock(reloadMutex_);
    ReceiverContext& context = *context_;
    context.tls.Reload();
    if (!context.accounts.Reload()) ProcessLog().LogError(kLogReloadUsers);
    if (!context.domains.Reload()) ProcessLog().LogError(kLogReloadDomains);
    if (!context.aliases.Reload()) ProcessLog().LogError(kLogReloadAliases);
    if (!context.blocks.Reload()) ProcessLog().LogInfo(kLogReloadBlocklist);
}

void CHollinService::OpenListeningSocket() {
    // Both failures leave the service running: every accept then fails at once. A socket
    // that could not be bound is closed, so that listen cannot bind it to a random port.
    if (!listener_.Setup(config_, kDefaultPort, kDefaultTimeoutSeconds)) {
        ProcessLog().LogError(FormatText(kLogSetupFailed, config_.GetString("Interface"),
                                         config_.GetInt("Port", kDefaultPort)));
        listener_.Close();
    }
    if (!listener_.Listen(context_->settings.backlog)) ProcessLog().LogError(kLogListenFailed);
}

void CHollinService::OpenTlsListener() {
    const TlsSettings& tls = context_->tls.Settings();
    if (tls.tlsPort == 0 || context_->tls.Context() == nullptr) return;
    CConfigFile tlsConfig = config_;
    tlsConfig.LoadFromText("Port: " + std::to_string(tls.tlsPort));
    if (!tlsListener_.Setup(tlsConfig, tls.tlsPort, kDefaultTimeoutSeconds) ||
        !tlsListener_.Listen(context_->settings.backlog)) {
        ProcessLog().LogError(
            FormatText(kLogSetupFailed, config_.GetString("Interface"), tls.tlsPort));
        tlsListener_.Close();
    }
}

void CHollinService::TlsAcceptLoop(long long sessionLimit) {
    const SessionBody body = [context = context_,
                              timeout = tlsListener_.TimeoutSeconds()](CServerSocket& connection) {
        SetSendTimeout(connection, timeout);
        std::string reason;
        if (!connection.StartServerTls(context->tls.Context(), reason)) {
            std::string address;
            int port = 0;
            connection.GetPeerAddress(address, port);
            ProcessLog().LogWarning(FormatText(kTextTlsHandshakeFailed, address, port, reason));
            return;
        }
        CSmtpSession session(connection, *context);
        session.Run();
    };
    while (!stop_) {
        if (ActiveSessionCount() < sessionLimit && tlsListener_.AcceptConnection(body)) {
            if (ActiveSessionCount() < sessionLimit) ReloadLists();
            continue;
        }
        std::this_thread::sleep_for(kIdleSleep);
    }
}

void CHollinService::AcceptLoop(long long sessionLimit) {
    // Each session holds the context, so it outlives this service object if need be.
    const SessionBody body = [context = context_,
                              timeout = listener_.TimeoutSeconds()](CServerSocket& connection) {
        SetSendTimeout(connection, timeout);
        CSmtpSession session(connection, *context);
        session.Run();
    };
    while (!stop_) {
        if (ActiveSessionCount() < sessionLimit && listener_.AcceptConnection(body)) {
            if (ActiveSessionCount() < sessionLimit) ReloadLists();
            std::this_thread::yield();
            continue;
        }
        std::this_thread::sleep_for(kIdleSleep);
    }
}

}  // namespace qv::hollin
