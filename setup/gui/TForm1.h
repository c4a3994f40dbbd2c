// TForm1: the wizard window with its five pages, their checks and the page flow; "Finish"
// runs the installation.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <string>
#include <vector>

#include "ExistingConfig.h"
#include "InstallChoices.h"

class QKeyEvent;

namespace qv::setup {

class ISetupSystem;
class Tfo_passworteingabe;

// What the wizard finds at start.
struct WizardStart {
    std::string existingDir;             // MAILCONFIGDIR with a final "/", or empty
    std::string sourceDir;               // the directory of the running setup, with a final "/"
    std::vector<std::string> addresses;  // the host's addresses for the listen list
    std::string hostName;                // the name a self-signed certificate is offered for
};

// Where `setup` itself finds these.
WizardStart CurrentWizardStart();

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kPageCount = 5;

    TForm1(ISetupSystem& system, WizardStart start, QWidget* parent = nullptr);

    // The start-up: administrator check, existing installation, first page. False when the
    // program must end (its message was shown).
    bool FormCreate();

    int CurrentPage() const { return page_; }
    bool ConfigureExisting() const { return configureExisting_; }
    bool InstallationDone() const { return installationDone_; }
    // The answers as the installation takes them.
    InstallChoices Choices() const;
    const std::vector<QString>& Passwords() const { return passwords_; }

    QStackedWidget* pages;
    QPushButton* btn_back;
    QPushButton* btn_next;
    QPushButton* btn_abort;
    // Page 1.
    QLineEdit* e_install_dir;
    QPushButton* btn_browse_dir;
    // Page 2.
    QComboBox* cb_ip_address;
    QLineEdit* e_addr_relay_address;
    QLineEdit* e_addr_relay_netmask;
    QListWidget* lb_addr_ranges;
    QPushButton* btn_add_addr_range;
    QPushButton* btn_rm_addr_range;
    QRadioButton* rb_tls_none;
    QRadioButton* rb_tls_existing;
    QRadioButton* rb_tls_self_signed;
    QLineEdit* e_tls_certificate;
    QPushButton* btn_browse_certificate;
    QLineEdit* e_tls_key;
    QPushButton* btn_browse_key;
    QLineEdit* e_tls_host;
    QCheckBox* cb_tls_ports;
    // Page 3.
    QLineEdit* e_domains;
    QListWidget* lb_domains;
    QPushButton* btn_add_domains;
    QPushButton* btn_rm_domains;
    QLineEdit* e_accounts;
    QListWidget* lb_accounts;
    QPushButton* btn_add_accounts;
    QPushButton* btn_rm_accounts;
    QPushButton* btn_password;
    // Page 4.
    QRadioButton* rb_send_direct;
    QRadioButton* rb_send_relay;
    QLineEdit* e_relay_host;
    QCheckBox* cb_dkim;
    QLineEdit* e_dkim_selector;
    QRadioButton* rb_exchange_immediately;
    QRadioButton* rb_exchange_scheduled;
    QLineEdit* e_schedule_hour;
    QLabel* l_schedule_colon;
    QLineEdit* e_schedule_minute;
    QListWidget* lb_schedule;
    QPushButton* btn_add_schedule;
    QPushButton* btn_rm_schedule;
    QLabel* l_scheduler_needed;
    QPushButton* btn_start_scheduler;
    // Page 5.
    QPlainTextEdit* m_summary;
    QLabel* l_notice;
    QPushButton* btn_check;

    Tfo_passworteingabe* fo_passworteingabe;

  public slots:
    void btn_backClick();
    void btn_nextClick();
    void btn_abortClick();
    void btn_browse_dirClick();
    void btn_add_addr_rangeClick();
    void btn_rm_addr_rangeClick();
    void btn_browse_certificateClick();
    void btn_browse_keyClick();
    // A TLS choice enables the fields that belong to it.
    void rb_tlsClick();
    void btn_add_domainsClick();
    void btn_rm_domainsClick();
    void btn_add_accountsClick();
    void btn_rm_accountsClick();
    void btn_passwordClick();
    void btn_add_scheduleClick();
    void btn_rm_scheduleClick();
    void btn_start_schedulerClick();
    // Runs the installation check on the directory of page 1; the status window shows its lines.
    void btn_checkClick();
    void e_schedule_hourChange();
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Key filters: true when the key was handled here (inserted as changed, or dropped).
    bool e_addr_relay_addressKeyPress(QLineEdit* edit, QKeyEvent* event);
    bool e_domainsKeyPress(QLineEdit* edit, QKeyEvent* event);
    bool e_schedule_hourKeyPress(QLineEdit* edit, QKeyEvent* event);
    void e_schedule_hourExit();
    void e_schedule_minuteExit();
    void e_schedule_minuteEnter();
    bool FormCloseQuery();

    QWidget* BuildPage(int number, const char* title);
    void BuildPage1();
    void BuildPage2();
    QGroupBox* BuildTlsGroup(QWidget* page);
    void BuildPage3();
    void BuildPage4();
    void BuildPage5();
    void ConnectHandlers();

    void ShowPage();
    bool ValidatePage(int page);
    bool ValidatePage1();
    bool ValidatePage2();
    bool ValidateTls();
    bool ValidatePage4();
    void PreparePage4();
    void FillPage2();
    void FillPage3();
    void FillSummary();
    bool IsNewInstallation() const;
    bool CheckTimeField(QLineEdit* edit, int limit, const char* message);
    bool CheckAddressField(QLineEdit* edit);

    ISetupSystem& system_;
    const WizardStart start_;
    int page_ = 1;
    bool configureExisting_ = false;
    bool installationDone_ = false;
    bool checkingField_ = false;      // a field check's message box must not start another check
    std::vector<QString> passwords_;  // parallel to lb_accounts
    TlsChoice tls_;                   // as checked when page 2 was left
    ConfigSnapshot snapshot_;
};

}  // namespace qv::setup
