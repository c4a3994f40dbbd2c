// Starts the Qt application with the wizard window.
#include "WizardMain.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "QtSetupSystem.h"
#include "SetupTexts.h"
#include "TForm1.h"

namespace qv::setup {

namespace {

// Qt ends the process when it cannot reach a display; say what to do instead.
bool HasDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

int RunWizard(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s\n", kTextNoDisplay);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(kTextApplicationTitle);
    CQtSetupSystem system;
    TForm1 form(system, CurrentWizardStart());
    if (!form.FormCreate()) return 1;
    form.exec();
    return form.InstallationDone() ? 0 : 1;
}

}  // namespace qv::setup
