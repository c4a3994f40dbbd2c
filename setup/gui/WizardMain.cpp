// Starts the Qt application with the wizard window.
#include "WizardMain.h"

#include <QApplication>

#include "QtSetupSystem.h"
#include "SetupTexts.h"
#include "TForm1.h"

namespace qv::setup {

int RunWizard(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(kTextApplicationTitle);
    CQtSetupSystem system;
    TForm1 form(system, CurrentWizardStart());
    if (!form.FormCreate()) return 1;
    form.exec();
    return form.InstallationDone() ? 0 : 1;
}

}  // namespace qv::setup
