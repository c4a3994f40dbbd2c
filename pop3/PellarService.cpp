// Pellar's service body: listening sockets, the accept loops that keep the number of sessions
// under the limit, and the stop.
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
std::string SpoolDirectory(const CConfigFile& config) {
    std::string directory = config.GetString("SpoolDir", kDefaultSpoolDir);
    if (directory.starts_with('/')) return directory;
    return JoinPath(ConfigDirectory(), directory);
}

const ServiceIdentity& CPellarService::Identity() const {
    static const ServiceIdentity identity{
        .serviceName = kServiceName,
        .displayName = kDisplayName,
        .programName = kProgramName,
        .configFileName = kConfigFileName,
        .texts = {.launching = kLogLaunching,
                  .noConfiguration = kLogNoConfiguration,
                  .shuttingDown = kLogShuttingDown,
                  .shutDown = kLogShutDown},
    };
    return identity;
}

bool CPellarService::Start() {
    tls_->Configure(Config());
    listening_ = OpenListener(true);
    tlsListening_ = UsesTlsPort() && OpenTlsListener(true);
    return true;
}

bool CPellarService::OpenListener(bool logFailure) {
    // A port still taken does not end the service: the accept loop binds again every second.
    const char* failure = nullptr;
    if (!listener_.Setup(Config(), kDefaultPort, kDefaultTimeoutSeconds)) {
        failure = kLogNoSocket;
    } else if (!listener_.ListenForSessions(Config().GetInt("Backlog", kDefaultBacklog))) {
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

void CPellarService::Run() {
    const long long sessionLimit = SessionLimit(Config().GetInt("MaxThreads", kDefaultMaxThreads));
    std::thread tlsThread;
    if (UsesTlsPort()) {
        tlsThread = std::thread([&] {
            RunAcceptLoop(tlsListener_, SessionPlan(sessionLimit, true), tlsListening_, stop_);
        });
    }
    RunAcceptLoop(listener_, SessionPlan(sessionLimit, false), listening_, stop_);
    if (tlsThread.joinable()) tlsThread.join();
}

bool CPellarService::UsesTlsPort() const {
    return tls_->Settings().tlsPort != 0 && tls_->Context() != nullptr;
}

bool CPellarService::OpenTlsListener(bool logFailure) {
    const int port = tls_->Settings().tlsPort;
    if (tlsListener_.SetupOnPort(Config(), port, kDefaultTimeoutSeconds) &&
        tlsListener_.ListenForSessions(Config().GetInt("Backlog", kDefaultBacklog)))
        return true;
    if (logFailure) ServiceLog().LogError(kLogNoSocket);
    tlsListener_.Close();
    return false;
}

AcceptLoopPlan CPellarService::SessionPlan(long long sessionLimit, bool implicitTls) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit;
    plan.body = [spoolDir = SpoolDirectory(Config()), tls = std::shared_ptr<const CTlsServer>(tls_),
                 implicitTls](CServerSocket& socket) {
        if (implicitTls && !StartImplicitTls(socket, *tls)) return;
        CPop3Session(socket, spoolDir, tls).Run();
    };
    plan.texts.accepted = nullptr;
    plan.texts.threadFailed = kLogThreadFailed;
    plan.texts.threadFailedLevel = LogLevel::Error;
    if (implicitTls) {
        plan.open = [this](bool logFailure) { return OpenTlsListener(logFailure); };
    } else {
        plan.open = [this](bool logFailure) { return OpenListener(logFailure); };
    }
    // Pellar has no lists to reload; the TLS files are looked at again after each connection.
    plan.afterAccept = [this] {
        const std::lock_guard lock(reloadMutex_);
        tls_->Reload();
    };
    return plan;
}

void CPellarService::Stop() {
    listener_.Close();
    tlsListener_.Close();
    stop_.store(true);
    WakeSessionWaiters();
}

}  // namespace qv::pellar
