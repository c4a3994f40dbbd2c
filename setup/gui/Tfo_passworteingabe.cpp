// The password dialog: the two fields must match before "OK" closes it.
#include "Tfo_passworteingabe.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "SetupSystem.h"
#include "SetupTexts.h"

namespace qv::setup {

// Keeps the setup system so btn_OKClick can report differing passwords through it.
Tfo_passworteingabe::Tfo_passworteingabe(ISetupSystem& system, QWidget* parent)
    : QDialog(parent), system_(system) {
    setWindowTitle(kTextPasswordCaption);
    l_password_for = new QLabel(kTextPasswordForUser, this);
    l_name = new QLabel(this);
    e_password = new QLineEdit(this);
    // Typed characters are hidden, so the repeat field is the only guard against a typo.
    e_password->setEchoMode(QLineEdit::Password);
    e_password_repeat = new QLineEdit(this);
    e_password_repeat->setEchoMode(QLineEdit::Password);
    btn_OK = new QPushButton(kTextOk, this);
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(kTextCancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(l_password_for, 0, 0, 1, 2);
    // Receives "account:" from AskPassword, for example "ann:".
    grid->addWidget(l_name, 1, 0);
    grid->addWidget(e_password, 1, 1);
    grid->addWidget(new QLabel(kTextRepeatPassword, this), 2, 0);
    grid->addWidget(e_password_repeat, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(btn_OK, &QPushButton::clicked, this, &Tfo_passworteingabe::btn_OKClick);
    // Cancel rejects at once; only OK goes through the comparison.
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both fields are preset with the current password, so OK with no change keeps it. exec blocks
// until the dialog closes. On Cancel, `password` is left untouched.
bool Tfo_passworteingabe::AskPassword(const QString& account, QString& password) {
    l_name->setText(account + ":");
    e_password->setText(password);
    e_password_repeat->setText(password);
    if (exec() != QDialog::Accepted) return false;
    password = e_password->text();
    return true;
}

void Tfo_passworteingabe::btn_OKClick() {
    // The comparison is exact and case-sensitive: "secret" against "secreT" is refused.
    if (e_password->text() != e_password_repeat->text()) {
        system_.ShowMessage(kTextPasswordsDiffer);
        e_password->setFocus();
        return;
    }
    accept();
}

// Focus moves to the first field on every show, after the base class has shown the dialog.
void Tfo_passworteingabe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void Tfo_passworteingabe::FormShow() {
    e_password->setFocus();
}

}  // namespace qv::setup
