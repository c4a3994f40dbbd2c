// Pellar's service body: listening sockets, the accept loops that keep the number of sessions
// under the limit, and the stop.
#include "PellarService.h"

#include "PellarTexts.h"
#include "Pop3Session.h"
#include "log/ServiceLog.h"
#include "net/AcceptLoop.h"
#include "net/SessionThread.h"
#include "service/RuntimeTexts.h"

namespace qv::pellar {

const ServiceIdentity& CPellarService::Identity() const {
    // The launched line is logged each time the listener opens.
    static const ServiceIdentity identity{.serviceName = kServiceName,
                                          .displayName = kDisplayName,
                                          .programName = kProgramName,
                                          .configFileName = kConfigFileName,
                                          .logsLaunched = true};
    return identity;
}

bool CPellarService::Start() {
    settings_ = PellarSettings::From(Config());
    tls_->Configure(settings_.tls);
    listening_ = OpenListener(true);
    tlsListening_ = listeners_.UsesTlsPort() && OpenTlsListener(true);
    return true;
}

bool CPellarService::OpenListener(bool logFailure) {
    // A port still taken does not end the service: the accept loop binds again every second.
    CListenSocket& listener = listeners_.Plain();
    const char* failure = nullptr;
    if (!listener.Setup(settings_.listen)) {
        failure = kLogNoSocket;
    } else if (!listener.ListenForSessions(settings_.listen.backlog)) {
        failure = kLogNoListen;
    }
    if (failure == nullptr) {
        LogLaunched();
        return true;
    }
    if (logFailure) ServiceLog().LogError(failure);
    listener.Close();
    return false;
}

void CPellarService::Run() {
    const long long sessionLimit = SessionLimit(settings_.listen.maxThreads);
    listeners_.Run(
        SessionPlan(sessionLimit, [this](bool logFailure) { return OpenListener(logFailure); }),
        listening_,
        SessionPlan(sessionLimit, [this](bool logFailure) { return OpenTlsListener(logFailure); }),
        tlsListening_);
}

bool CPellarService::OpenTlsListener(bool logFailure) {
    return listeners_.OpenTls(settings_.listen, logFailure, kLogNoSocket);
}

AcceptLoopPlan CPellarService::SessionPlan(long long sessionLimit,
                                           std::function<bool(bool logFailure)> open) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit;
    plan.body = [spoolDir = settings_.SpoolDirectory(),
                 tls = std::shared_ptr<const CTlsServer>(tls_)](CServerSocket& socket) {
        CPop3Session(socket, spoolDir, tls).Run();
    };
    plan.texts.accepted = nullptr;
    plan.texts.threadFailed = kLogThreadFailed;
    plan.texts.threadFailedLevel = LogLevel::Error;
    plan.open = std::move(open);
    // Pellar has no lists to reload; the TLS files are looked at again after each connection.
    plan.afterAccept = [this] { tls_->Reload(); };
    return plan;
}

void CPellarService::Stop() {
    listeners_.Stop();
}

}  // namespace qv::pellar
