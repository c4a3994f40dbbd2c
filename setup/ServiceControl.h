// The setup's service operations on top of the service manager: state queries, start and
// stop with their waits, removal and installation of the suite's units.
#pragma once

#include <chrono>
#include <string>

#include "service/ServiceManager.h"

namespace qv::setup {

class ISetupSystem;

// The service waits: at least one hundred-thousandth of a day after a request, at most two
// ten-thousandths of a day in all.
inline constexpr std::chrono::milliseconds kFirstWait{864};
inline constexpr std::chrono::milliseconds kLongestWait{17280};
// systemd gives no wait hint: the state is asked again at this pace.
inline constexpr std::chrono::milliseconds kPollInterval{250};

// The unit that plays the task scheduler ("Schedule") on Linux.
inline constexpr const char* kSchedulerUnit = "cron";

// The state, or Stopped when the manager cannot be reached.
UnitState QueryServiceState(ISetupSystem& system, const std::string& name);

// Request, then wait for the target state; true when it was reached.
bool StartServiceAndWait(ISetupSystem& system, const std::string& name);
bool StopServiceAndWait(ISetupSystem& system, const std::string& name);

// Removes the unit if it is installed; a missing unit is success.
bool RemoveService(ISetupSystem& system, const std::string& name, SystemError& error);

// Installs the unit (started at boot, MAILCONFIGDIR set), retrying while a unit of the same
// name is still being removed.
bool InstallService(ISetupSystem& system, const std::string& name, const std::string& path,
                    const std::string& displayName, const std::string& configDir,
                    SystemError& error);

}  // namespace qv::setup
