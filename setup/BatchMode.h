// The batch mode: the wizard's answers from a "Key: value" file, the same checks, the same
// installation, for hosts without a display (and for tests and demos).
#pragma once

#include <optional>
#include <string>

#include "InstallChoices.h"

namespace qv {
class CConfigFile;
}

namespace qv::setup {

class ISetupSystem;

// Turns the answer file into installation choices for `directory` (already checked),
// filling what the file leaves out from the existing configuration as the wizard does.
// A failed check shows its message and gives nothing.
std::optional<InstallChoices> ChoicesFromAnswers(ISetupSystem& system, const CConfigFile& answers,
                                                 const std::string& directory,
                                                 const ConfigSnapshot& snapshot);

// Runs the whole batch installation with the answers in `system` (exit status 0 when done);
// `existingDir` is the configuration directory the machine had (MAILCONFIGDIR) or empty.
int RunBatchWith(ISetupSystem& system, const CConfigFile& answers, const std::string& existingDir);

// `setup --batch FILE`: messages and progress on standard output.
int RunBatch(const std::string& answerFile);

}  // namespace qv::setup
