// The receiver's service body: start-up, accept loop and stop.
#include "HollinService.h"

#include "AcceptLoop.h"
#include "MessageFile.h"
#include "PidFile.h"
#include "ServiceLog.h"
#include "SessionThread.h"
#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "TextFormat.h"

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
    const long long sessionLimit = SessionLimit(context_->settings.maxThreads);
    const bool listening = OpenListeningSocket(true);
    ProcessLog().LogInfo(kLogOperational);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);
    AcceptLoop(sessionLimit, listening);
}

void CHollinService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ProcessLog().LogInfo(kLogShuttingDown);
    listener_.Close();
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
    ReceiverContext& context = *context_;
    if (!context.accounts.Reload()) ProcessLog().LogError(kLogReloadUsers);
    if (!context.domains.Reload()) ProcessLog().LogError(kLogReloadDomains);
    if (!context.aliases.Reload()) ProcessLog().LogError(kLogReloadAliases);
    if (!context.blocks.Reload()) ProcessLog().LogInfo(kLogReloadBlocklist);
}

bool CHollinService::OpenListeningSocket(bool logFailure) {
    // A port still taken (or an address not yet there) does not end the service: the accept
    // loop binds again every second. A socket that could not be bound is closed, so that
    // listen cannot bind it to a random port; listen is still asked, and its failure logged.
    const bool bound = listener_.Setup(config_, kDefaultPort, kDefaultTimeoutSeconds);
    if (!bound) {
        if (logFailure)
            ProcessLog().LogError(FormatText(kLogSetupFailed, config_.GetString("Interface"),
                                             config_.GetInt("Port", kDefaultPort)));
        listener_.Close();
    }
    if (listener_.ListenForSessions(context_->settings.backlog)) return true;
    if (logFailure) ProcessLog().LogError(kLogListenFailed);
    listener_.Close();
    return false;
}

void CHollinService::AcceptLoop(long long sessionLimit, bool listening) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit;
    // Each session holds the context, so it outlives this service object if need be.
    plan.body = [context = context_](CServerSocket& connection) {
        CSmtpSession session(connection, *context);
        session.Run();
    };
    plan.open = [this](bool logFailure) { return OpenListeningSocket(logFailure); };
    plan.afterAccept = [this, sessionLimit] {
        if (ActiveSessionCount() < sessionLimit) ReloadLists();
    };
    RunAcceptLoop(listener_, plan, listening, stop_);
}

}  // namespace qv::hollin
