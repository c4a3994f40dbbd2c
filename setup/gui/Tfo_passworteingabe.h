// Tfo_passworteingabe: the password dialog of an account (password and repetition).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv::setup {

class ISetupSystem;

class Tfo_passworteingabe : public QDialog {
    Q_OBJECT
  public:
    Tfo_passworteingabe(ISetupSystem& system, QWidget* parent = nullptr);

    // Runs the dialog for an account; both fields start with `password`. True on "OK", with
    // the first field's text in `password`.
    bool AskPassword(const QString& account, QString& password);

    QLabel* l_password_for;
    QLabel* l_name;
    QLineEdit* e_password;
    QLineEdit* e_password_repeat;
    QPushButton* btn_OK;
    QPushButton* btn_Cancel;

  public slots:
    void btn_OKClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormShow();

    ISetupSystem& system_;
};

}  // namespace qv::setup
