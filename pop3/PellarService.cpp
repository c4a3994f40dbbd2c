// Pellar's service body: configuration, PID file, listening socket, the accept loop that keeps
// the number of sessions under the limit, and the stop routine.
#include "PellarService.h"

#include "AcceptLoop.h"
#include "PellarTexts.h"
#include "PidFile.h"
#include "Pop3Session.h"
#include "ServiceLog.h"
#include "SessionThread.h"

namespace qv::pellar {
namespace {

constexpr int kWaitHintMs = 3000;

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

bool CPellarService::OpenListener(const CConfigFile& config, bool logFailure) {
    // A port still taken does not end the service: the accept loop binds again every second.
    const char* failure = nullptr;
    if (!listener_.Setup(config, kDefaultPort, kDefaultTimeoutSeconds)) {
        failure = kLogNoSocket;
    } else if (!listener_.ListenForSessions(config.GetInt("Backlog", kDefaultBacklog))) {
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

void CPellarService::Serve(const CConfigFile& config) {
    const bool listening = OpenListener(config, true);
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);

    AcceptLoopPlan plan;
    plan.sessionLimit = SessionLimit(config.GetInt("MaxThreads", kDefaultMaxThreads));
    plan.body = [spoolDir = SpoolDirectory(config)](CServerSocket& socket) {
        CPop3Session(socket, spoolDir).Run();
    };
    plan.texts.accepted = nullptr;
    plan.texts.threadFailed = kLogThreadFailed;
    plan.texts.threadFailedLevel = LogLevel::Error;
    plan.open = [this, &config](bool logFailure) { return OpenListener(config, logFailure); };
    RunAcceptLoop(listener_, plan, listening, stop_);
}

void CPellarService::StopServiceBody() {
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShuttingDown);
    listener_.Close();
    stop_.store(true);
    WakeSessionWaiters();
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(kLogShutDown);
}

}  // namespace qv::pellar
