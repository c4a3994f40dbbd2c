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

const ServiceIdentity& CHollinService::Identity() const {
    static const ServiceIdentity identity{
        .serviceName = kServiceName,
        .displayName = kDisplayName,
        .programName = kProgramName,
        .configFileName = kConfigFileName,
        .texts = {.launching = kLogLaunching,
                  .noConfiguration = kLogNoConfiguration,
                  .launched = kLogOperational,
                  .shuttingDown = kLogShuttingDown,
                  .shutDown = kLogShutDown},
    };
    return identity;
}

bool CHollinService::Start() {
    context_->Configure(ReceiverSettings::From(Config()));
    // What a writer killed mid-write left behind in the queue.
    RemoveStaleTemporaryFiles(context_->settings.queueDir);
    if (!LoadLists()) return false;
    context_->tls.Configure(Config());
    sessionLimit_ = SessionLimit(context_->settings.maxThreads);
    listening_ = OpenListeningSocket(true);
    tlsListening_ = UsesTlsPort() && OpenTlsListener(true);
    return true;
}

void CHollinService::Run() {
    if (UsesTlsPort()) {
        tlsThread_ = std::thread([this] {
            RunAcceptLoop(tlsListener_, SessionPlan(sessionLimit_, true), tlsListening_, stop_);
        });
    }
    RunAcceptLoop(listener_, SessionPlan(sessionLimit_, false), listening_, stop_);
    if (tlsThread_.joinable()) tlsThread_.join();
}

void CHollinService::Stop() {
    listener_.Close();
    tlsListener_.Close();
    stop_ = true;
    WakeSessionWaiters();
}

bool CHollinService::LoadLists() {
    ReceiverContext& context = *context_;
    if (!context.accounts.Load(context.settings.spoolDir)) {
        ServiceLog().LogError(kLogNoUserList);
        return false;
    }
    if (!context.domains.Load("domains", kConfigDirVariable)) {
        ServiceLog().LogInfo(kLogNoDomains);
        return false;
    }
    if (!context.aliases.Load("aliases", kConfigDirVariable)) {
        ServiceLog().LogInfo(kLogNoAliases);
        return false;
    }
    if (!context.blocks.Load("blocklist", kConfigDirVariable))
        ServiceLog().LogInfo(kLogNoBlocklist);
    return true;
}

void CHollinService::ReloadLists() {
    const std::lock_guard lock(reloadMutex_);  // both accept loops reload
    ReceiverContext& context = *context_;
    context.tls.Reload();
    if (!context.accounts.Reload()) ServiceLog().LogError(kLogReloadUsers);
    if (!context.domains.Reload()) ServiceLog().LogError(kLogReloadDomains);
    if (!context.aliases.Reload()) ServiceLog().LogError(kLogReloadAliases);
    if (!context.blocks.Reload()) ServiceLog().LogInfo(kLogReloadBlocklist);
}

bool CHollinService::OpenListeningSocket(bool logFailure) {
    // A port still taken (or an address not yet there) does not end the service: the accept
    // loop binds again every second. A socket that could not be bound is closed, so that
    // listen cannot bind it to a random port; listen is still asked, and its failure logged.
    const bool bound = listener_.Setup(Config(), kDefaultPort, kDefaultTimeoutSeconds);
    if (!bound) {
        if (logFailure)
            ServiceLog().LogError(FormatText(kLogSetupFailed, Config().GetString("Interface"),
                                             Config().GetInt("Port", kDefaultPort)));
        listener_.Close();
    }
    if (listener_.ListenForSessions(context_->settings.backlog)) return true;
    if (logFailure) ServiceLog().LogError(kLogListenFailed);
    listener_.Close();
    return false;
}

bool CHollinService::UsesTlsPort() const {
    return context_->tls.Settings().tlsPort != 0 && context_->tls.Context() != nullptr;
}

bool CHollinService::OpenTlsListener(bool logFailure) {
    const int port = context_->tls.Settings().tlsPort;
    if (tlsListener_.SetupOnPort(Config(), port, kDefaultTimeoutSeconds) &&
        tlsListener_.ListenForSessions(context_->settings.backlog))
        return true;
    if (logFailure)
        ServiceLog().LogError(FormatText(kLogSetupFailed, Config().GetString("Interface"), port));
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
