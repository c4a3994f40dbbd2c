// The graphical wizard as a program.
#pragma once

namespace qv::setup {

// Creates the application and the wizard and runs it; the exit status of `setup`.
int RunWizard(int argc, char** argv);

}  // namespace qv::setup
