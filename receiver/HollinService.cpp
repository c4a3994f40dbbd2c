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
#include "text/Format.h"

namespace qv::hollin {

const ServiceIdentity& CHollinService::Identity() const {
    static const ServiceIdentity identity{kServiceName, kDisplayName, kProgramName, kBannerWidth,
                                          kConfigFileName};
    return identity;
}

bool CHollinService::Start() {
    context_->Configure(ReceiverSettings::From(Config()));
    // What a writer killed mid-write left behind in the queue.
    RemoveStaleTemporaryFiles(context_->settings.queueDir);
    if (!LoadLists()) return false;
    context_->tls.Configure(context_->settings.tls);
    sessionLimit_ = SessionLimit(context_->settings.listen.maxThreads);
    listening_ = OpenListeningSocket(true);
    tlsListening_ = listeners_.UsesTlsPort() && OpenTlsListener(true);
    return true;
}

void CHollinService::Run() {
    listeners_.Run(SessionPlan([this](bool logFailure) { return OpenListeningSocket(logFailure); }),
                   listening_,
                   SessionPlan([this](bool logFailure) { return OpenTlsListener(logFailure); }),
                   tlsListening_);
}

void CHollinService::Stop() {
    listeners_.Stop();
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
    CListenSocket& listener = listeners_.Plain();
    const ListenSettings& settings = context_->settings.listen;
    if (!listener.Setup(settings)) {
        if (logFailure)
            ServiceLog().LogError(Format(kLogSetupFailed, settings.interface, settings.port));
        listener.Close();
    }
    if (listener.ListenForSessions(settings.backlog)) return true;
    if (logFailure) ServiceLog().LogError(kLogListenFailed);
    listener.Close();
    return false;
}

bool CHollinService::OpenTlsListener(bool logFailure) {
    const ListenSettings& settings = context_->settings.listen;
    const int port = context_->tls.Settings().tlsPort;
    return listeners_.OpenTls(settings, logFailure,
                              Format(kLogSetupFailed, settings.interface, port));
}

AcceptLoopPlan CHollinService::SessionPlan(std::function<bool(bool logFailure)> open) {
    AcceptLoopPlan plan;
    plan.sessionLimit = sessionLimit_;
    // Each session holds the context, so it outlives this service object if need be.
    plan.body = [context = context_](CServerSocket& connection) {
        CSmtpSession session(connection, *context);
        session.Run();
    };
    plan.open = std::move(open);
    plan.afterAccept = [this] {
        if (ActiveSessionCount() < sessionLimit_) ReloadLists();
    };
    return plan;
}

}  // namespace qv::hollin
