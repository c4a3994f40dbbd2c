// The receiver's service body: start-up, accept loop and stop.
#include "HollinService.h"

#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "log/ServiceLog.h"
#include "net/AcceptLoop.h"
#include "net/SessionThread.h"
#include "service/PidFile.h"
#include "service/RuntimeTexts.h"
#include "store/MessageFile.h"
#include "text/TextFormat.h"

namespace qv::hollin {

namespace {

constexpr int kWaitHintMs = 3000;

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
    context_->Configure(ReceiverSettings::From(config_));
    // What a writer killed mid-write left behind in the queue.
    RemoveStaleTemporaryFiles(context_->settings.queueDir);
    if (!LoadLists()) return;
    context_->tls.Configure(context_->settings.tls);
    const long long sessionLimit = SessionLimit(context_->settings.listen.maxThreads);
    const bool listening = OpenListeningSocket(true);
    const bool tlsListening = UsesTlsPort() && OpenTlsListener(true);
    ProcessLog().LogInfo(kLogOperational);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);
    if (UsesTlsPort()) {
        tlsThread_ = std::thread([this, sessionLimit, tlsListening] {
            RunAcceptLoop(tlsListener_, SessionPlan(sessionLimit, true), tlsListening, stop_);
        });
    }
    RunAcceptLoop(listener_, SessionPlan(sessionLimit, false), listening, stop_);
    if (tlsThread_.joinable()) tlsThread_.join();
}

void CHollinService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ProcessLog().LogInfo(kLogShuttingDown);
    listener_.Close();
    tlsListener_.Close();
    stop_ = true;
    WakeSessionWaiters();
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
    const std::lock_guard lock(reloadMutex_);  // both accept loops reload
    ReceiverContext& context = *context_;
    context.tls.Reload();
    if (!context.accounts.Reload()) ProcessLog().LogError(kLogReloadUsers);
    if (!context.domains.Reload()) ProcessLog().LogError(kLogReloadDomains);
    if (!context.aliases.Reload()) ProcessLog().LogError(kLogReloadAliases);
    if (!context.blocks.Reload()) ProcessLog().LogInfo(kLogReloadBlocklist);
}

bool CHollinService::OpenListeningSocket(bool logFailure) {
    // A port still taken (or an address not yet there) does not end the service: the accept
    // loop binds again every second. A socket that could not be bound is closed, so that
    // listen cannot bind it to a random port; listen is still asked, and its failure logged.
    const ListenSettings& settings = context_->settings.listen;
    if (!listener_.Setup(settings)) {
        if (logFailure)
            ProcessLog().LogError(FormatText(kLogSetupFailed, settings.interface, settings.port));
        listener_.Close();
    }
    if (listener_.ListenForSessions(settings.backlog)) return true;
    if (logFailure) ProcessLog().LogError(kLogListenFailed);
    listener_.Close();
    return false;
}

bool CHollinService::UsesTlsPort() const {
    return context_->tls.Settings().tlsPort != 0 && context_->tls.Context() != nullptr;
}

bool CHollinService::OpenTlsListener(bool logFailure) {
    const ListenSettings& settings = context_->settings.listen;
    const int port = context_->tls.Settings().tlsPort;
    if (tlsListener_.SetupOnPort(settings, port) &&
        tlsListener_.ListenForSessions(settings.backlog))
        return true;
    if (logFailure) ProcessLog().LogError(FormatText(kLogSetupFailed, settings.interface, port));
    tlsListener_.Close();
    return false;
}

AcceptLoopPlan CHollinService::SessionPlan(long long sessionLimit, bool implicitTls) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit;
    // Each session holds the context, so it outlives this service object if need be.
    plan.body = [context = context_, implicitTls](CServerSocket& connection) {
        if (implicitTls && !StartImplicitTls(connection, context->tls)) return;
        CSmtpSession session(connection, *context);
        session.Run();
    };
    if (implicitTls) {
        plan.open = [this](bool logFailure) { return OpenTlsListener(logFailure); };
    } else {
        plan.open = [this](bool logFailure) { return OpenListeningSocket(logFailure); };
    }
    plan.afterAccept = [this, sessionLimit] {
        if (ActiveSessionCount() < sessionLimit) ReloadLists();
    };
    return plan;
}

}  // namespace qv::hollin
