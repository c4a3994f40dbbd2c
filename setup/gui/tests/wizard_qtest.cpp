// The wizard's pages on the offscreen platform against the recording fake: key filters,
// checks and their messages, lists, the scheduler state, the summary, the start on an
// existing installation, the abort question; and each page rendered to a PNG file.
#include <QDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "BatchMode.h"
#include "CheckTexts.h"
#include "RecordingSetupSystem.h"
#include "SetupTexts.h"
#include "TForm1.h"
#include "Tfo_passworteingabe.h"
#include "Tfo_status.h"
#include "Validation.h"
#include "config/ConfigFile.h"

namespace qv::setup {

namespace {

std::string Std(const QString& text) {
    return text.toStdString();
}
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A directory that removes itself.
struct TempDir {
    // QTemporaryDir deletes its directory on destruction. init replaces both directories before
    // every test function.
    QTemporaryDir dir;
    // The trailing "/" lets callers append file names directly, as in Path() +
    // "spool/admin/password".
    std::string Path() const { return dir.path().toStdString() + "/"; }
    void Write(const QString& name, const QByteArray& data) const {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

}  // namespace

// Qt Test runs init before each private slot, so every test gets a fresh recording fake and fresh
// directories.
class WizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CRecordingSetupSystem> system_;
    // installDir_ is typed into page 1. sourceDir_ is passed in the WizardStart, and the finish
    // test fills it with the files to copy.
    std::unique_ptr<TempDir> installDir_;
    std::unique_ptr<TempDir> sourceDir_;

    std::unique_ptr<TForm1> MakeForm(const std::string& existingDir = "") {
        // The WizardStart holds an existing installation directory (empty here unless given), the
        // source directory, two host addresses and a host name. The form is shown and activated so
        // focus checks work.
        auto form = std::make_unique<TForm1>(
            *system_,
            WizardStart{
                existingDir, sourceDir_->Path(), {"192.0.2.1", "198.51.100.2"}, "mail.example"});
        form->show();
        QApplication::setActiveWindow(form.get());
        return form;
    }

    // From page 1 with the temporary directory to the given page.
    std::unique_ptr<TForm1> FormOnPage(int page) {
        auto form = MakeForm();
        // QVERIFY returns from a void function, and FormOnPage returns a pointer, so the check is
        // wrapped in a lambda. A failure ends only the lambda.
        [&] { QVERIFY(form->FormCreate()); }();
        form->e_install_dir->setText(QString::fromStdString(installDir_->Path()));
        while (form->CurrentPage() < page) form->btn_next->click();
        return form;
    }

    // Sends real key events so the form's event filter sees them; setText would bypass the filter.
    static void Type(QLineEdit* edit, const QString& keys) {
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, keys);
    }

  private slots:
    void init() {
        system_ = std::make_unique<CRecordingSetupSystem>();
        installDir_ = std::make_unique<TempDir>();
        sourceDir_ = std::make_unique<TempDir>();
    }

    void keyFiltersChangeOrDropCharacters() {
        // A running scheduler keeps page 4's time fields visible and enabled, so they can take
        // focus.
        system_->services.AddUnit("cron", UnitState::Running);
        auto form = FormOnPage(4);
        // Traced: the comma becomes a dot, "a" and the space are dropped, so "1,2a.3 4" gives
        // "1.2.34". The domain rule also lowers case and drops "_" and the space.
        Type(form->e_addr_relay_address, "1,2a.3 4");
        QCOMPARE(form->e_addr_relay_address->text(), QString("1.2.34"));
        Type(form->e_addr_relay_netmask, "255,255,255,255,9");
        QCOMPARE(form->e_addr_relay_netmask->text(), QString("255.255.255.255"));  // 15 at most
        Type(form->e_domains, "Ex,AMPLE_1-x ");
        QCOMPARE(form->e_domains->text(), QString("ex.ample1-x"));
        Type(form->e_accounts, "Ann.B");
        QCOMPARE(form->e_accounts->text(), QString("ann.b"));
        QTest::keyClick(form->e_accounts, Qt::Key_Backspace);
        QCOMPARE(form->e_accounts->text(), QString("ann."));

        // hasFocus only reports true inside the active window.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // "a1b" leaves "1" and focus stays. Adding "2" completes two digits, so focus moves to the
        // minute field and Add becomes the default button.
        Type(form->e_schedule_hour, "a1b");
        QVERIFY(form->e_schedule_hour->hasFocus());
        QTest::keyClicks(form->e_schedule_hour, "2");
        QCOMPARE(form->e_schedule_hour->text(), QString("12"));
        QVERIFY(form->e_schedule_minute->hasFocus());  // two digits move on
        QVERIFY(form->btn_add_schedule->isDefault());
    }

    void addressCheckAndRelayRangeAddedOnce() {
        auto form = FormOnPage(2);
        // Starts from an empty list, whatever FormCreate put there.
        form->lb_addr_ranges->clear();
        // Both entries are refused: octet 256 is above 255, and "255.255.255" has only three
        // parts. Each click gives one message.
        form->e_addr_relay_address->setText("256.0.0.1");
        form->btn_add_addr_range->click();
        form->e_addr_relay_address->setText("127.0.0.1");
        form->e_addr_relay_netmask->setText("255.255.255");
        form->btn_add_addr_range->click();
        QCOMPARE(system_->messages, std::vector<std::string>(2, kTextInvalidAddress));
        QCOMPARE(form->lb_addr_ranges->count(), 0);

        for (int i = 0; i < 2; ++i) {
            form->e_addr_relay_address->setText(" 127.0.0.1");
            form->e_addr_relay_netmask->setText("255.255.255.255 ");
            form->btn_add_addr_range->click();
            if (i == 0) QCOMPARE(form->e_addr_relay_netmask->text(), QString("0.0.0.0"));
        }
        QCOMPARE(form->lb_addr_ranges->count(), 1);
        QCOMPARE(form->lb_addr_ranges->item(0)->text(), QString("127.0.0.1/255.255.255.255"));
    }

    // With no relay range, Next asks first. "No" keeps page 2; "yes" puts the local range at the
    // top of the list and moves on.
    void emptyRelayListAsksForTheLoopbackRange() {
        auto form = FormOnPage(2);
        system_->answers[Question::InsertLocalRelay] = false;
        form->btn_next->click();
        QCOMPARE(form->CurrentPage(), 2);
        system_->answers[Question::InsertLocalRelay] = true;
        form->btn_next->click();
        QCOMPARE(form->CurrentPage(), 3);
        QCOMPARE(form->lb_addr_ranges->item(0)->text(), QString(kTextLocalRelayRange));
    }

    // The admin account is listed first and cannot be removed. Passwords() runs parallel to the
    // account list: "" for admin, "pw" for ann, and removing a row drops its password too.
    void accountsAdminStaysAndPasswordsFollowTheList() {
        auto form = FormOnPage(3);
        QCOMPARE(form->lb_accounts->count(), 1);
        QCOMPARE(form->lb_accounts->item(0)->text(), QString("admin"));
        form->lb_accounts->setCurrentRow(0);
        form->btn_rm_accounts->click();
        QCOMPARE(system_->messages, std::vector<std::string>{kTextAdminMustStay});
        QCOMPARE(form->lb_accounts->count(), 1);

        form->e_accounts->setText("ann");
        // Adding an account runs the password dialog modally through exec, which would block the
        // click. The zero timer fills and confirms the dialog from inside its event loop.
        QTimer::singleShot(0, [&] {
            QCOMPARE(form->fo_passworteingabe->l_name->text(), QString("ann:"));
            form->fo_passworteingabe->e_password->setText("pw");
            form->fo_passworteingabe->e_password_repeat->setText("pw");
            form->fo_passworteingabe->btn_OK->click();
        });
        form->btn_add_accounts->click();
        QCOMPARE(form->lb_accounts->count(), 2);
        QCOMPARE(form->Passwords(), (std::vector<QString>{"", "pw"}));
        QVERIFY(form->e_accounts->text().isEmpty());

        form->lb_accounts->setCurrentRow(1);
        form->btn_rm_accounts->click();
        QCOMPARE(form->Passwords(), std::vector<QString>{""});
    }

    void passwordDialogRefusesDifferentPasswords() {
        // open() shows the dialog without blocking, so the test can press OK itself.
        Tfo_passworteingabe dialog(*system_);
        dialog.open();
        dialog.e_password->setText("secret");
        dialog.e_password_repeat->setText("secreT");
        dialog.btn_OK->click();
        QCOMPARE(system_->messages, std::vector<std::string>{kTextPasswordsDiffer});
        QVERIFY(dialog.isVisible());
        dialog.e_password_repeat->setText("secret");
        dialog.btn_OK->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // "7"/"5" and "07"/"05" give the same entry after padding, so it is listed once. The entry
    // with an empty hour is not added. Adding a time also checks the "scheduled" choice.
    void scheduleEntriesArePaddedAndAddedOnce() {
        system_->services.AddUnit("cron", UnitState::Running);
        auto form = FormOnPage(4);
        const std::pair<const char*, const char*> entries[] = {
            {"7", "5"}, {"7", ""}, {"07", "05"}, {"", "30"}};
        for (const auto& [hour, minute] : entries) {
            form->e_schedule_hour->setText(hour);
            form->e_schedule_minute->setText(minute);
            form->btn_add_schedule->click();
        }
        QCOMPARE(form->lb_schedule->count(), 2);
        QCOMPARE(form->lb_schedule->item(0)->text(), QString("07:05"));
        QCOMPARE(form->lb_schedule->item(1)->text(), QString("07:0"));
        QVERIFY(form->rb_exchange_scheduled->isChecked());

        // An hour of 24 is refused only when focus leaves the field. The message appears and focus
        // returns to the hour field.
        form->e_schedule_hour->setText("24");
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->e_schedule_hour->setFocus();
        form->lb_schedule->setFocus();
        QCOMPARE(system_->messages, std::vector<std::string>{kTextHourRange});
        QVERIFY(form->e_schedule_hour->hasFocus());
    }

    // With the scheduler stopped, the scheduled choice is disabled and the notice and start button
    // show instead of the time controls. Starting the scheduler records a status event and swaps
    // them back.
    void stoppedSchedulerDisablesTimesUntilItIsStarted() {
        system_->services.AddUnit("cron", UnitState::Stopped);
        auto form = FormOnPage(4);
        QVERIFY(!form->rb_exchange_scheduled->isEnabled());
        QVERIFY(form->l_scheduler_needed->isVisible());
        QVERIFY(form->btn_start_scheduler->isVisible());
        QVERIFY(!form->e_schedule_hour->isVisible());
        QVERIFY(!form->lb_schedule->isVisible());

        form->btn_start_scheduler->click();
        QVERIFY(std::find(system_->events.begin(), system_->events.end(),
                          "status Starting service Schedule") != system_->events.end());
        QVERIFY(form->rb_exchange_scheduled->isEnabled());
        QVERIFY(!form->btn_start_scheduler->isVisible());
        QVERIFY(form->e_schedule_minute->isVisible());
    }

    // The relay range in the summary is the one inserted while passing page 2. On page 5, Next
    // reads "&Finish", and going back restores "&Next >".
    void summaryOfTheLastPage() {
        auto form = FormOnPage(3);
        form->e_domains->setText("example.org");
        form->btn_add_domains->click();
        form->btn_next->click();
        form->rb_send_relay->setChecked(true);
        form->e_relay_host->setText("relay.example");
        form->btn_next->click();
        QCOMPARE(form->CurrentPage(), 5);
        QCOMPARE(form->btn_next->text(), QString("&Finish"));
        QCOMPARE(form->m_summary->toPlainText(),
                 QString::fromStdString("Installation Directory: " + installDir_->Path() +
                                        "\nIP to listen for: All available IPs\n"
                                        "IP-Address-Ranges for Relaying:\n"
                                        "     127.0.0.1/255.255.255.255\n"
                                        "Domains to be served:\n     example.org\n"
                                        "Send outgoing mails to my provider's mail relay server: "
                                        "relay.example\nExchange mails immediately.\n" +
                                        kTextSummarySendle));
        QVERIFY(form->l_notice->isVisible());
        form->btn_back->click();
        QCOMPARE(form->CurrentPage(), 4);
        QCOMPARE(form->btn_next->text(), QString("&Next >"));
    }

    void dkimSigningIsChosenOnTheSendingPage() {
        // An existing send configuration in the installation directory stays as it is; the summary
        // must only add the signing line.
        installDir_->Write("sendle.cfg", "TryAllExchangers: 0\r\n");
        auto form = FormOnPage(3);
        form->btn_next->click();
        QVERIFY(!form->e_dkim_selector->isEnabled());
        form->cb_dkim->setChecked(true);
        QVERIFY(form->e_dkim_selector->isEnabled());
        QCOMPARE(form->e_dkim_selector->text(), QString("mail"));
        form->btn_next->click();
        // Signing without any served domain is refused, and the wizard stays on page 4.
        QCOMPARE(system_->messages, std::vector<std::string>{kTextDkimNeedsDomain});
        QCOMPARE(form->CurrentPage(), 4);

        form->btn_back->click();
        form->lb_domains->addItem("example.org");
        form->lb_domains->addItem("example.net");
        form->btn_next->click();
        // A selector containing a space is refused. " s2026 " is trimmed and accepted, and the
        // first listed domain, example.org, becomes the signing domain.
        form->e_dkim_selector->setText("bad selector");
        form->btn_next->click();
        QCOMPARE(system_->messages.back(), std::string(kTextInvalidSelector));
        QCOMPARE(form->CurrentPage(), 4);
        form->e_dkim_selector->setText(" s2026 ");
        form->btn_next->click();
        QCOMPARE(form->CurrentPage(), 5);
        // The directory's own sendle.cfg stays: only the signing is new.
        QVERIFY(form->m_summary->toPlainText().endsWith(
            "Exchange mails immediately.\nSign outgoing mail with DKIM: "
            "s2026._domainkey.example.org"));
        QCOMPARE(form->Choices().dkimSelector, std::string("s2026"));
        QCOMPARE(form->Choices().dkimDomain, std::string("example.org"));
    }

    void tlsSectionEnablesTheFieldsOfItsChoice() {
        auto form = FormOnPage(2);
        QVERIFY(form->rb_tls_none->isChecked());
        QCOMPARE(form->e_tls_host->text(), QString("mail.example"));
        // The order is certificate field, key button, host field, ports box. The expected pattern:
        // "existing" enables the file controls, "self-signed" enables the host field, and both
        // enable the ports box.
        const auto enabled = [&] {
            return QList<bool>{form->e_tls_certificate->isEnabled(),
                               form->btn_browse_key->isEnabled(), form->e_tls_host->isEnabled(),
                               form->cb_tls_ports->isEnabled()};
        };
        QCOMPARE(enabled(), (QList<bool>{false, false, false, false}));
        form->rb_tls_existing->click();
        QCOMPARE(enabled(), (QList<bool>{true, true, false, true}));
        form->rb_tls_self_signed->click();
        QCOMPARE(enabled(), (QList<bool>{false, false, true, true}));
    }

    // Each row: the section as the user leaves it, and the same choice as answer-file lines
    // ("{files}" stands for a directory with a certificate and a key, "{dir}" for the
    // installation directory). The wizard must come to the batch mode's TLS choice, summary and
    // refusal, and the summary must hold the row's TLS lines.
    void tlsSectionGivesTheBatchModesChoices_data() {
        // The test body replaces the {files} and {dir} placeholders, so each row can name real
        // paths in temporary directories.
        QTest::addColumn<QString>("choice");  // none, existing, self-signed
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("host");  // empty: as the section shows it
        QTest::addColumn<bool>("ports");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("tlsLines");
        QTest::addColumn<QString>("refusal");

        // With "none", the filled fields and the checked ports box are ignored: no answer lines
        // and no TLS summary lines.
        QTest::newRow("no TLS: the fields and the ports do not count")
            << "none"
            << "{files}server.crt"
            << ""
            << "" << true << "" << QStringList{} << "";
        QTest::newRow("existing files, trimmed, with the TLS ports")
            << "existing"
            << " {files}server.crt "
            << "{files}server.key"
            << "" << true
            << "TlsCertificate: {files}server.crt\nTlsKey: {files}server.key\nTlsPorts: yes"
            << QStringList{"TLS certificate: {files}server.crt", "TLS key: {files}server.key",
                           "TLS ports: 465 (SMTP), 995 (POP3)"}
            << "";
        QTest::newRow("self-signed for the host name shown")
            << "self-signed"
            << ""
            << ""
            << "" << false << "TlsSelfSigned: yes\nTlsHostName: mail.example"
            << QStringList{"A self-signed certificate for mail.example will be generated.",
                           "TLS certificate: {dir}tls/server.crt", "TLS key: {dir}tls/server.key"}
            << "";
        QTest::newRow("self-signed for a typed host name, with the TLS ports")
            << "self-signed"
            << ""
            << ""
            << " mx.example.org " << true
            << "TlsSelfSigned: yes\nTlsHostName: mx.example.org\nTlsPorts: yes"
            << QStringList{"A self-signed certificate for mx.example.org will be generated.",
                           "TLS certificate: {dir}tls/server.crt", "TLS key: {dir}tls/server.key",
                           "TLS ports: 465 (SMTP), 995 (POP3)"}
            << "";
        // The rows with a refusal expect the wizard's one message to equal the batch mode's
        // messages for the same answers.
        QTest::newRow("a key file that does not exist")
            << "existing"
            << "{files}server.crt"
            << "{files}missing.key"
            << "" << false << "TlsCertificate: {files}server.crt\nTlsKey: {files}missing.key"
            << QStringList{} << "TlsKey: the file '{files}missing.key' does not exist";
        QTest::newRow("a directory in place of the certificate")
            << "existing"
            << "{files}"
            << "{files}server.key"
            << "" << false << "TlsCertificate: {files}\nTlsKey: {files}server.key" << QStringList{}
            << "TlsCertificate: the file '{files}' does not exist";
        // A key of one space trims to empty, so the certificate is given without a key. The
        // answers therefore hold only the certificate line.
        QTest::newRow("existing chosen without a key")
            << "existing"
            << "{files}server.crt"
            << " "
            << "" << false << "TlsCertificate: {files}server.crt" << QStringList{}
            << "TlsCertificate and TlsKey must be given together";
        // A file picker can return such a name; it would break the line of hollin.cfg.
        QTest::newRow("a line break in the file name")
            << "existing"
            << "{files}line\nbreak.crt"
            << "{files}server.key"
            << "" << false << "" << QStringList{}
            << "TlsCertificate: the file '{files}line\nbreak.crt' does not exist";
    }

    void tlsSectionGivesTheBatchModesChoices() {
        QFETCH(QString, choice);
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QFETCH(QString, host);
        QFETCH(bool, ports);
        QFETCH(QString, answers);
        QFETCH(QStringList, tlsLines);
        QFETCH(QString, refusal);
        // Every row gets its own directory holding the certificate, the key and the file with a
        // line break in its name.
        TempDir files;
        files.Write("server.crt", "certificate");
        files.Write("server.key", "key");
        files.Write("line\nbreak.crt", "certificate");
        // `text` is a copy, so the in-place replace calls leave the row data unchanged.
        const auto fill = [&](QString text) {
            return text.replace("{files}", QString::fromStdString(files.Path()))
                .replace("{dir}", QString::fromStdString(installDir_->Path()));
        };

        auto form = FormOnPage(2);
        // Any choice text other than "existing" or "self-signed" falls back to "none".
        QRadioButton* button = choice == "existing"      ? form->rb_tls_existing
                               : choice == "self-signed" ? form->rb_tls_self_signed
                                                         : form->rb_tls_none;
        button->click();
        form->e_tls_certificate->setText(fill(certificate));
        form->e_tls_key->setText(fill(key));
        // An empty host column keeps the field's start text, mail.example.
        if (!host.isEmpty()) form->e_tls_host->setText(host);
        form->cb_tls_ports->setChecked(ports);
        form->btn_next->click();

        // The batch mode with the same answers, in the same directory.
        CRecordingSetupSystem batchSystem;
        CConfigFile batchAnswers;
        // The appended "\n" ends the last answer line.
        batchAnswers.LoadFromText(Std(fill(answers)) + "\n");
        // The batch side reads the same installation directory. It returns no value when it
        // refuses the answers.
        const std::optional<InstallChoices> batch =
            ChoicesFromAnswers(batchSystem, batchAnswers, installDir_->Path(),
                               ReadExistingConfig(installDir_->Path(), sourceDir_->Path()));

        if (!refusal.isEmpty()) {
            QCOMPARE(form->CurrentPage(), 2);
            QCOMPARE(system_->messages, std::vector<std::string>{Std(fill(refusal))});
            // The line-break row has no answers, so only the wizard's refusal is compared.
            if (!answers.isEmpty()) {
                QVERIFY(!batch);
                QCOMPARE(batchSystem.messages, system_->messages);
            }
            return;
        }
        QVERIFY(system_->messages.empty());
        while (form->CurrentPage() < TForm1::kPageCount) form->btn_next->click();
        QVERIFY(batch);
        QVERIFY(form->Choices().tls == batch->tls);
        QStringList batchSummary;
        for (const std::string& line : BuildSummary(*batch)) batchSummary << Text(line);
        batchSummary << kTextSummarySendle;
        // The wizard's summary must equal the batch summary plus one closing line.
        QCOMPARE(form->m_summary->toPlainText(), batchSummary.join('\n'));
        QStringList expected;
        for (const QString& line : tlsLines) expected << fill(line);
        const QStringList shown = form->m_summary->toPlainText().split('\n');
        // The TLS lines sit between the "immediately" line and the last line. With n lines and
        // that line at index i, mid(i + 1, n - i - 2) stops just before index n - 1.
        const qsizetype after = shown.indexOf(kTextSummaryImmediately) + 1;
        QCOMPARE(shown.mid(after, shown.size() - after - 1), expected);
    }

    // With an empty source directory, copying fails: the message appears, and the form stays
    // visible on page 5. Once the ten files exist, Finish installs, closes the form and writes the
    // configuration and the admin password file.
    void finishRunsTheInstallationAndClosesOnlyWhenItIsDone() {
        auto form = FormOnPage(5);
        form->btn_next->click();
        QCOMPARE(
            system_->messages,
            std::vector<std::string>{"File aliases could not be copied - aborting installation"});
        QVERIFY(form->isVisible());
        QCOMPARE(form->CurrentPage(), 5);

        for (const char* name : {"aliases", "liesmich.txt", "sortwell", "pellar", "readme.txt",
                                 "sendle", "hollin", "logmere", "setup", "Ostrell.pdf"}) {
            sourceDir_->Write(name, name);
        }
        form->btn_next->click();
        QVERIFY(form->InstallationDone());
        QVERIFY(!form->isVisible());
        QVERIFY(QFile::exists(QString::fromStdString(installDir_->Path() + "hollin.cfg")));
        QVERIFY(
            QFile::exists(QString::fromStdString(installDir_->Path() + "spool/admin/password")));
    }

    void existingInstallationStartsOnPage2() {
        // The interface address is one of MakeForm's two host addresses, so the combo can select
        // it. The relay range becomes the list's first item.
        installDir_->Write("hollin.cfg",
                           "Interface:\t198.51.100.2\r\nAllowRelay:\t10.0.0.0/255.0.0.0\r\n");
        for (const bool answer : {false, true}) {
            system_ = std::make_unique<CRecordingSetupSystem>();
            system_->answers[Question::ConfigureExisting] = answer;
            auto form = MakeForm(installDir_->Path());
            QVERIFY(form->FormCreate());
            // The question about the existing installation must be the last recorded event.
            QCOMPARE(system_->events.back(), std::string("ask ") + kTextUpdateExisting);
            // Answering yes starts on page 2, and no starts on page 1. Back is disabled in both
            // cases.
            QCOMPARE(form->CurrentPage(), answer ? 2 : 1);
            QCOMPARE(form->btn_back->isEnabled(), false);
            QCOMPARE(form->e_install_dir->text(), QString::fromStdString(installDir_->Path()));
            QCOMPARE(form->cb_ip_address->currentText(), QString("198.51.100.2"));
            QCOMPARE(form->lb_addr_ranges->item(0)->text(), QString("10.0.0.0/255.0.0.0"));
        }
        // Started from the installation directory itself, the question says "configure".
        system_ = std::make_unique<CRecordingSetupSystem>();
        // With the source directory equal to the installation directory, the question uses the
        // "configure" text instead of "update".
        TForm1 form(*system_, WizardStart{installDir_->Path(), installDir_->Path(), {}, ""});
        QVERIFY(form.FormCreate());
        QCOMPARE(system_->events.back(), std::string("ask ") + kTextConfigureExisting);
    }

    void startRefusesWithoutRootAndAbortAsksFirst() {
        system_->administrator = false;
        auto refused = MakeForm();
        // Without administrator rights, FormCreate fails with one message.
        QVERIFY(!refused->FormCreate());
        QCOMPARE(system_->messages, std::vector<std::string>{kTextNeedsAdministrator});

        system_->administrator = true;
        auto form = MakeForm();
        QVERIFY(form->FormCreate());
        // Declining the abort question keeps the form open; accepting it closes the form.
        system_->answers[Question::AbortInstallation] = false;
        form->btn_abort->click();
        QVERIFY(form->isVisible());
        system_->answers[Question::AbortInstallation] = true;
        form->btn_abort->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(system_->events.back(), std::string("ask ") + kTextAbortQuestion);
    }

    void checkButtonShowsTheCheckLinesInTheStatusWindow() {
        auto form = FormOnPage(5);
        QVERIFY(form->btn_check->isVisible());
        QCOMPARE(form->btn_check->text(), QString(kTextCheckButton));
        form->btn_check->click();
        // Nothing is installed in the directory yet: the configuration fails, the rest waits.
        const std::string& shown = system_->events.back();
        // rfind(..., 0) == 0 checks that the text starts with these lines. Hop 1 fails and the
        // later hops are skipped, so 1 of 7 fails.
        QVERIFY2(shown.rfind("status Checking the installation in " + installDir_->Path() +
                                 "\n1. configuration: FAILED (files 0, accounts 0, "
                                 "directories 0) - hollin.cfg is missing or unreadable: run "
                                 "setup again to write the configuration files.\n2. services: "
                                 "skipped (the configuration could not be read)\n",
                             0) == 0,
                 shown.c_str());
        QVERIFY(shown.find("\n7. TLS and DKIM: skipped") != std::string::npos);
        QVERIFY(shown.find("\nCheck failed: 1 of 7 hops failed.") != std::string::npos);
        QCOMPARE(form->CurrentPage(), 5);
        QVERIFY(!form->InstallationDone());

        // The status window grows to hold the lines; rendered beside the pages.
        Tfo_status status;
        status.ShowText(QString::fromStdString(shown.substr(std::string("status ").size())));
        // The multi-line text grows the window past its usual 80-pixel height.
        QVERIFY(status.height() > 80);
        // QV_PAGES_DIR chooses where the PNG files go; otherwise they go to the system temporary
        // directory.
        const QString target = qEnvironmentVariable("QV_PAGES_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(target));
        QVERIFY(status.grab().save(target + "/check.png"));
    }

    void rendersEveryPageAndThePasswordDialog() {
        const QString target = qEnvironmentVariable("QV_PAGES_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(target));
        system_->services.AddUnit("cron", UnitState::Running);
        auto form = FormOnPage(1);
        // Sample list items and choices are added before each grab so the images show filled
        // pages.
        for (int page = 1; page <= TForm1::kPageCount; ++page) {
            QCOMPARE(form->CurrentPage(), page);
            if (page == 2) form->lb_addr_ranges->addItem("192.0.2.0/255.255.255.0");
            if (page == 3) {
                form->lb_domains->addItem("example.org");
                form->btn_password->setFocus();
            }
            if (page == 4) {
                form->lb_schedule->addItem("07:05");
                form->cb_dkim->setChecked(true);
            }
            const QString file = QString("%1/page%2.png").arg(target).arg(page);
            QVERIFY(form->grab().save(file));
            if (page == 3) {
                form->fo_passworteingabe->l_name->setText("ann:");
                // The dialog is shown and hidden without exec, so no modal loop blocks the grab.
                form->fo_passworteingabe->show();
                QVERIFY(form->fo_passworteingabe->grab().save(target + "/password.png"));
                form->fo_passworteingabe->hide();
            }
            // Next is not clicked on the last page, because there it would start the installation.
            if (page < TForm1::kPageCount) form->btn_next->click();
        }
    }
};

}  // namespace qv::setup

// QTEST_MAIN creates the QApplication and runs every private slot. The .moc include is needed
// because the QObject class is declared in this .cpp.
QTEST_MAIN(qv::setup::WizardTest)
#include "wizard_qtest.moc"
