// Usage text, -install and -uninstall of the service command line.
#include "service/ServiceCommands.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <thread>

#include "config/ConfigFile.h"
#include "service/RuntimeTexts.h"
#include "service/Version.h"
#include "text/Format.h"

namespace qv {

namespace {

// Full path of the running program, as the unit's ExecStart needs it.
bool ProgramPath(std::string& path, SystemError& error) {
    // readlink writes no terminating NUL, so the path is built from the returned length.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length < 0) {
        error = LastSystemError();
        return false;
    }
    path.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

}  // namespace

// The banner shows the display name, the formatted suite version and a rule of dashCount dashes;
// each usage line is formatted with the program name.
void PrintUsage(const ServiceIdentity& identity, std::FILE* out) {
    const std::string dashes(static_cast<std::size_t>(identity.dashCount), '-');
    PrintFormatted(out, kTextBanner, identity.displayName, FormatVersion(kSuiteVersion), dashes);
    for (const char* line :
         {kTextUsageInstall, kTextUsageUninstall, kTextUsageDebug, kTextUsageHelp}) {
        PrintFormatted(out, line, identity.programName);
    }
}

// The steps run in order: program path, then the system manager, then the unit. The first step to
// fail prints its own message and ends the install with false.
bool InstallService(const ServiceIdentity& identity, ISystemManager& manager, std::FILE* out) {
    UnitSpec spec;
    spec.name = identity.serviceName;
    spec.displayName = identity.displayName;
    spec.configDir = ConfigDirectory();
    SystemError error;
    if (!ProgramPath(spec.programPath, error)) {
        PrintFormatted(out, kTextUnableToInstall, identity.displayName, error.Format());
        return false;
    }
    if (!manager.Open(error)) {
        PrintFormatted(out, kTextOpenManagerFailed, error.Format());
        return false;
    }
    if (!manager.Install(spec, error)) {
        PrintFormatted(out, kTextCreateFailed, error.Format());
        return false;
    }
    PrintFormatted(out, kTextInstalled, identity.displayName);
    return true;
}

bool UninstallService(const ServiceIdentity& identity, ISystemManager& manager, std::FILE* out,
                      std::chrono::milliseconds pollInterval) {
    SystemError error;
    if (!manager.Open(error)) {
        PrintFormatted(out, kTextOpenManagerFailed, error.Format());
        return false;
    }
    if (!manager.Exists(identity.serviceName, error)) {
        PrintFormatted(out, kTextOpenServiceFailed, error.Format());
        return false;
    }
    // A stop is only "accepted" by a service that runs; a stopped one is removed at once.
    const UnitState before = manager.Query(identity.serviceName);
    // If Stop itself fails, nothing is printed and the removal below is still tried.
    if (before != UnitState::Stopped && manager.Stop(identity.serviceName, error)) {
        PrintFormatted(out, kTextStopping, identity.displayName);
        // Each poll sleeps first, and while the unit stays StopPending a dot is printed and it
        // polls again. With the recording fake and stopPendingQueries at 2, the output is the
        // stopping line, two dots, then the outcome.
        std::this_thread::sleep_for(pollInterval);
        UnitState state = manager.Query(identity.serviceName);
        while (state == UnitState::StopPending) {
            PrintFormatted(out, kTextStopDot);
            std::this_thread::sleep_for(pollInterval);
            state = manager.Query(identity.serviceName);
        }
        // Any final state other than Stopped prints the failed-to-stop text, and the unit is
        // removed in either case.
        PrintFormatted(out, state == UnitState::Stopped ? kTextStopped : kTextFailedToStop,
                       identity.displayName);
    }
    // Removal is tried whether or not the stop succeeded; only its own failure makes the uninstall
    // return false.
    if (!manager.Remove(identity.serviceName, error)) {
        PrintFormatted(out, kTextDeleteFailed, error.Format());
        return false;
    }
    PrintFormatted(out, kTextRemoved, identity.displayName);
    return true;
}

}  // namespace qv
