// Logmere's start-up, receive loop and stop.
#include "LogmereService.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "LogFile.h"
#include "LogmereSettings.h"
#include "LogmereTexts.h"
#include "config/ConfigFile.h"
#include "service/PidFile.h"

namespace logmere {

namespace {

constexpr std::size_t kMaxDatagram = 65536;

}  // namespace

const qv::ServiceIdentity& CLogmereService::Identity() const {
    static const qv::ServiceIdentity identity{kServiceName, kDisplayName, kProgramName, 37};
    return identity;
}

void CLogmereService::RunServiceBody(int /*argc*/, char** /*argv*/) {
    qv::ReportServiceStatus(qv::ServiceState::StartPending, 0, 3000);
    qv::CServiceLog& log = qv::ServiceLog();
    // As a service, Logmere's own entries go to the system log: datagrams to itself would
    // loop back into the file it writes.
    log.SetDestination(qv::IsDebugMode() ? qv::LogDestination::Console
                                         : qv::LogDestination::EventLog);
    log.LogInfo(kTextLaunching);
    // The file is opened anew for every entry, so a rotated file needs nothing from the
    // service: the usual "reopen your log" signal must not end it.
    if (!qv::IsDebugMode()) ::signal(SIGHUP, SIG_IGN);

    qv::CConfigFile config;
    if (!config.LoadFromConfigDir(kConfigFile)) {
        log.LogError(kTextNoConfig);
        return;
    }
    qv::CPidFile pidFile(kServiceName);
    const LogmereSettings settings = LogmereSettings::From(config);
    const CLogFile file(settings.target);
    if (file.Path().empty()) {
        log.LogError(kTextNoTarget);
        return;
    }
    if (!socket_.CreateAndBind(settings.port, SOCK_DGRAM, settings.interface)) {
        log.LogError(kTextNoSocket);
        return;
    }
    log.LogInfo(kTextLaunched);
    qv::ReportServiceStatus(qv::ServiceState::Running, 0, 3000);

    std::vector<char> datagram(kMaxDatagram);
    bool writing = true;  // the last entry was written: report only the first failure
    while (!stop_.load()) {
        const ssize_t count = socket_.Receive(datagram.data(), datagram.size(), 0);
        if (count <= 0) continue;  // woken by the stop, or an empty datagram
        const bool written = file.Append(
            std::string_view(datagram.data(), static_cast<std::size_t>(count)), std::time(nullptr));
        if (!written && writing) log.LogError(kTextWriteFailed + file.Path());
        writing = written;
    }
}

void CLogmereService::StopServiceBody() {
    qv::ReportServiceStatus(qv::ServiceState::StopPending, 0, 3000);
    qv::ServiceLog().LogInfo(kTextShuttingDown);
    stop_.store(true);
    socket_.Close();  // wakes the blocked receive
    qv::ReportServiceStatus(qv::ServiceState::StopPending, 0, 3000);
    qv::ServiceLog().LogInfo(kTextShutDown);
}

}  // namespace logmere
