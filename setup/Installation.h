// RunInstallation: what "Finish" does, in thirteen steps, from stopping the running services
// to installing them anew (with a reboot) or starting them again.
#pragma once

#include <string>

#include "ExistingConfig.h"
#include "InstallChoices.h"

namespace qv::setup {

class ISetupSystem;

enum class InstallResult {
    Done,     // the wizard closes
    Aborted,  // a step failed after its message: the wizard stays on the last page
};

// The suite's services: unit name, executable and display name.
struct SuiteService {
    const char* name;
    const char* executable;
    const char* displayName;
};

InstallResult RunInstallation(ISetupSystem& system, const InstallChoices& choices,
                              const ConfigSnapshot& snapshot, const std::string& sourceDir);

}  // namespace qv::setup
