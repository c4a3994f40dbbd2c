// setup: the graphical installation wizard, or with --batch FILE the same installation
// from an answer file, or with --check [DOMAIN] a test of the installed configuration.
#include <cstdio>
#include <cstring>

#include "BatchMode.h"
#include "InstallCheck.h"
#include "SetupTexts.h"
#ifdef QV_SETUP_GUI
#include "WizardMain.h"
#endif

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--batch") == 0) return qv::setup::RunBatch(argv[2]);
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--check") == 0) {
        return qv::setup::RunCheckCommand(argc == 3 ? argv[2] : "");
    }
    if (argc != 1) {
        std::fputs(qv::setup::kTextBatchUsage, stderr);
        return 2;
    }
#ifdef QV_SETUP_GUI
    return qv::setup::RunWizard(argc, argv);
#else
    std::fprintf(stderr, "%s\n", qv::setup::kTextNoGui);
    return 1;
#endif
}
