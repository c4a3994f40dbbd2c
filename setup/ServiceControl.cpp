// Service operations with their waits; the clock and the sleep come from the setup system.
#include "ServiceControl.h"

#include "SetupSystem.h"

namespace qv::setup {

namespace {

using Request = bool (ISystemManager::*)(const std::string&, SystemError&);

// Gives up at once when the manager cannot be opened or refuses the request; otherwise checks at
// once, again after kFirstWait, then every kPollInterval until the target state or kLongestWait
// since the request, and the last state read decides.
bool RequestAndWait(ISetupSystem& system, const std::string& name, Request request,
                    UnitState target) {
    ISystemManager& services = system.Services();
    SystemError error;
    if (!services.Open(error) || !(services.*request)(name, error)) return false;
    const auto started = system.Now();
    UnitState state = services.Query(name);
    if (state == target) return true;
    system.Sleep(kFirstWait);
    state = services.Query(name);
    while (state != target && system.Now() - started < kLongestWait) {
        system.Sleep(kPollInterval);
        state = services.Query(name);
    }
    return state == target;
}

}  // namespace

UnitState QueryServiceState(ISetupSystem& system, const std::string& name) {
    SystemError error;
    // A manager that cannot be opened reports every service as Stopped.
    if (!system.Services().Open(error)) return UnitState::Stopped;
    return system.Services().Query(name);
}

bool StartServiceAndWait(ISetupSystem& system, const std::string& name) {
    return RequestAndWait(system, name, &ISystemManager::Start, UnitState::Running);
}

bool StopServiceAndWait(ISetupSystem& system, const std::string& name) {
    return RequestAndWait(system, name, &ISystemManager::Stop, UnitState::Stopped);
}

bool RemoveService(ISetupSystem& system, const std::string& name, SystemError& error) {
    ISystemManager& services = system.Services();
    if (!services.Open(error)) return false;
    SystemError missing;
    // A service that does not exist counts as removed; the lookup's error is dropped.
    if (!services.Exists(name, missing)) return true;
    return services.Remove(name, error);
}

bool InstallService(ISetupSystem& system, const std::string& name, const std::string& path,
                    const std::string& displayName, const std::string& configDir,
                    SystemError& error) {
    ISystemManager& services = system.Services();
    if (!services.Open(error)) return false;
    const UnitSpec spec{name, displayName, path, configDir, true};
    const auto started = system.Now();
    // A failed install is retried after kFirstWait while a unit of that name still exists, as one
    // still being removed does, for up to kLongestWait; error keeps the last attempt's failure.
    while (!services.Install(spec, error)) {
        SystemError ignored;
        const bool beingRemoved = services.Exists(name, ignored);
        if (!beingRemoved || system.Now() - started >= kLongestWait) return false;
        system.Sleep(kFirstWait);
    }
    return true;
}

}  // namespace qv::setup
