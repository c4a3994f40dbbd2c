// Pellar's service body: configuration, PID file, listening socket, the accept loop that keeps
// the number of sessions under the limit, and the stop routine.
#include "PellarService.h"

#include "PellarTexts.h"
#include "Pop3Session.h"
#include "log/ServiceLog.h"
#include "net/AcceptLoop.h"
#include "net/SessionThread.h"
#include "service/PidFile.h"
#include "service/RuntimeTexts.h"
#include "text/TextFormat.h"

namespace qv::pellar {
namespace {

constexpr int kWaitHintMs = 3000;

}  // namespace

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
    Serve(PellarSettings::From(config));
}

bool CPellarService::OpenListener(const PellarSettings& settings, bool logFailure) {
    // A port still taken does not end the service: the accept loop binds again every second.
    const char* failure = nullptr;
    if (!listener_.Setup(settings.listen)) {
        failure = kLogNoSocket;
    } else if (!listener_.ListenForSessions(settings.listen.backlog)) {
        failure = kLogNoListen;
    }
    if (failure == nullptr) {
        ServiceLog().LogInfo(kLogLaunched);
        return true;
    }
    if (logFailure) ServiceLog().LogError(failure);
    listener_.Close();
    return false;
}

void CPellarService::Serve(const PellarSettings& settings) {
    tls_->Configure(settings.tls);
    const bool listening = OpenListener(settings, true);
    const bool tlsListening = UsesTlsPort() && OpenTlsListener(settings, true);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);

    const long long sessionLimit = SessionLimit(settings.listen.maxThreads);
    std::thread tlsThread;
    if (UsesTlsPort()) {
        tlsThread = std::thread([&] {
            RunAcceptLoop(tlsListener_, SessionPlan(settings, sessionLimit, true), tlsListening,
                          stop_);
        });
    }
    RunAcceptLoop(listener_, SessionPlan(settings, sessionLimit, false), listening, stop_);
    if (tlsThread.joinable()) tlsThread.join();
}

bool CPellarService::UsesTlsPort() const {
    return tls_->Settings().tlsPort != 0 && tls_->Context() != nullptr;
}

bool CPellarService::OpenTlsListener(const PellarSettings& settings, bool logFailure) {
    const int port = tls_->Settings().tlsPort;
    if (tlsListener_.SetupOnPort(settings.listen, port) &&
        tlsListener_.ListenForSessions(settings.listen.backlog))
        return true;
    if (logFailure) ServiceLog().LogError(kLogNoSocket);
    tlsListener_.Close();
    return false;
}

AcceptLoopPlan CPellarService::SessionPlan(const PellarSettings& settings, long long sessionLimit,
                                           bool implicitTls) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit;
    plan.body = [spoolDir = settings.SpoolDirectory(),
                 tls = std::shared_ptr<const CTlsServer>(tls_),
                 implicitTls](CServerSocket& socket) {
        if (implicitTls && !StartImplicitTls(socket, *tls)) return;
        CPop3Session(socket, spoolDir, tls).Run();
    };
    plan.texts.accepted = nullptr;
    plan.texts.threadFailed = kLogThreadFailed;
    plan.texts.threadFailedLevel = LogLevel::Error;
    if (implicitTls) {
        plan.open = [this, &settings](bool logFailure) {
            return OpenTlsListener(settings, logFailure);
        };
    } else {
        plan.open = [this, &settings](bool logFailure) {
            return OpenListener(settings, logFailure);
        };
    }
    // Pellar has no lists to reload; the TLS files are looked at again after each connection.
    plan.afterAccept = [this] {
        const std::lock_guard lock(reloadMutex_);
        tls_->Reload();
    };
    return plan;
}

void CPellarService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShuttingDown);
    listener_.Close();
    tlsListener_.Close();
    stop_.store(true);
    WakeSessionWaiters();
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShutDown);
}

}  // namespace qv::pellar
