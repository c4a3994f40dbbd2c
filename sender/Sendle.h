// Sendle's main sequence: banner, usage, file list, and the choice of dialogue.
#pragma once

#include <string>
#include <vector>

namespace qv::sendle {

// Runs Sendle with the arguments after the program name; returns the exit code.
int RunSendle(const std::vector<std::string>& args);

}  // namespace qv::sendle
