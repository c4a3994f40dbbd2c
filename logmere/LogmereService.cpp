// Logmere's start-up, receive loop and stop.
#include "LogmereService.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "LogmereSettings.h"
#include "LogmereTexts.h"

namespace qv::logmere {

namespace {

constexpr std::size_t kMaxDatagram = 65536;

}  // namespace

const ServiceIdentity& CLogmereService::Identity() const {
    // As a service, its own entries go to the system log: datagrams to itself would loop
    // back into the file it writes.
    static const ServiceIdentity identity{kServiceName, kDisplayName, kProgramName,
                                          kBannerWidth, kConfigFile,  LogDestination::EventLog};
    return identity;
}

void CLogmereService::BeforeConfiguration() {
    // The file is opened anew for every entry, so a rotated file needs nothing from the
    // service: the usual "reopen your log" signal must not end it.
    if (!IsDebugMode()) ::signal(SIGHUP, SIG_IGN);
}

bool CLogmereService::Start() {
    const LogmereSettings settings = LogmereSettings::From(Config());
    file_ = CLogFile(settings.target);
    if (file_.Path().empty()) {
        ServiceLog().LogError(kLogNoTarget);
        return false;
    }
    if (!socket_.CreateAndBind(settings.port, SOCK_DGRAM, settings.interface)) {
        ServiceLog().LogError(kLogNoSocket);
        return false;
    }
    return true;
}

void CLogmereService::Run() {
    std::vector<char> datagram(kMaxDatagram);
    bool writing = true;  // the last entry was written: report only the first failure
    while (!stop_.load()) {
        const ssize_t count = socket_.Receive(datagram.data(), datagram.size(), 0);
        if (count <= 0) continue;  // woken by the stop, or an empty datagram
        const bool written = file_.Append(
            std::string_view(datagram.data(), static_cast<std::size_t>(count)), std::time(nullptr));
        if (!written && writing) ServiceLog().LogError(kLogWriteFailed + file_.Path());
        writing = written;
    }
}

void CLogmereService::Stop() {
    stop_.store(true);
    socket_.Close();  // wakes the blocked receive
}

}  // namespace qv::logmere
