// Message boxes, questions and the status window of the graphical wizard.
#include "QtSetupSystem.h"

#include <QApplication>
#include <QMessageBox>

#include "SetupTexts.h"

namespace qv::setup {

// The box is modal and belongs to the active window, so the caller goes on only after it has been
// closed.
void CQtSetupSystem::ShowMessage(const std::string& text) {
    QMessageBox::information(QApplication::activeWindow(), kTextApplicationTitle,
                             QString::fromStdString(text));
}

// The kind of question plays no part here; only a "Yes" answer gives true, and any other way of
// closing the box gives false.
bool CQtSetupSystem::Ask(Question, const std::string& text) {
    return QMessageBox::question(QApplication::activeWindow(), kTextApplicationTitle,
                                 QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CQtSetupSystem::ShowStatus(const std::string& text) {
    fo_status_.ShowText(QString::fromStdString(text));
}

void CQtSetupSystem::HideStatus() {
    fo_status_.hide();
}

}  // namespace qv::setup
