// RunInstallation: what "Finish" does, in thirteen steps, from stopping the running services
// to installing them anew (with a reboot) or starting them again.
#pragma once

#include <string>
#include <vector>

#include "ExistingConfig.h"
#include "InstallChoices.h"

namespace qv::setup {

class ISetupSystem;

enum class InstallResult {
    Done,        // the wizard closes
    Incomplete,  // as Done, but a step that lets the installation go on failed (its message
                 // was shown)
    Aborted,     // a step failed after its message: the wizard stays on the last page
};

struct InstallReport {
    InstallResult result = InstallResult::Done;
    std::vector<std::string> failedSteps;  // "Creation of account ann", "Installing service ..."
};

// The suite's services: unit name, executable and display name.
struct SuiteService {
    const char* name;
    const char* executable;
    const char* displayName;
};

InstallReport RunInstallation(ISetupSystem& system, const InstallChoices& choices,
                              const ConfigSnapshot& snapshot, const std::string& sourceDir);

}  // namespace qv::setup
