// Logmere's start-up, receive loop and stop.
#include "LogmereService.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "LogmereTexts.h"

namespace qv::logmere {

namespace {

constexpr std::size_t kMaxDatagram = 65536;

// A relative path in logmere.cfg is taken from the configuration directory.
std::string TargetPath(const std::string& value) {
    if (value.empty() || value.front() == '/') return value;
    return JoinPath(ConfigDirectory(), value);
}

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
    file_ = CLogFile(TargetPath(Config().GetString(kTargetKey)));
    if (file_.Path().empty()) {
        ServiceLog().LogError(kLogNoTarget);
        return false;
    }
    if (!socket_.CreateAndBind(Config().GetInt("Port", SyslogPort()), SOCK_DGRAM,
                               Config().GetString("Interface", kDefaultInterface))) {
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
