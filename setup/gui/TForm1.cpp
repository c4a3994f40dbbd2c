// The wizard's behaviour: start-up, page flow, page checks, key filters and the handlers of
// its buttons; the installation itself is RunInstallation.
#include "TForm1.h"

#include <QApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <memory>

#include "CheckTexts.h"
#include "HostAddresses.h"
#include "InstallCheck.h"
#include "Installation.h"
#include "ServiceControl.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SetupTexts.h"
#include "Tfo_passworteingabe.h"
#include "Validation.h"
#include "config/ConfigFile.h"
#include "net/LocalHostName.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

// The hourglass for as long as the object lives.
class CBusyCursor {
  public:
    // setOverrideCursor and restoreOverrideCursor work as a stack, so each object undoes exactly
    // its own hourglass, also on an early return; copying is deleted so that one set is never
    // restored twice.
    CBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CBusyCursor() { QApplication::restoreOverrideCursor(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;
};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}
std::string Std(const QString& text) {
    return text.toStdString();
}

// Rows come out in list order, which Choices depends on to pair each account row with the password
// at the same index.
std::vector<std::string> Items(const QListWidget* list) {
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(list->count()));
    for (int row = 0; row < list->count(); ++row) items.push_back(Std(list->item(row)->text()));
    return items;
}

// Only an item whose whole text matches counts; a substring of an item does not.
bool Holds(const QListWidget* list, const QString& text) {
    return !list->findItems(text, Qt::MatchExactly).isEmpty();
}

// takeItem hands the item over to the caller.
void RemoveRow(QListWidget* list, int row) {
    // takeItem removes the row and hands over the item, and the unique_ptr deletes it when the
    // function returns.
    const std::unique_ptr<QListWidgetItem> item(list->takeItem(row));
}

void RemoveSelected(QListWidget* list) {
    // currentRow is -1 when no row is current, and then nothing is removed.
    const int row = list->currentRow();
    if (row >= 0) RemoveRow(list, row);
}

// Lets the user pick a PEM file for `field`, starting at the path it holds; a cancel keeps it.
void BrowsePemFile(QWidget* parent, QLineEdit* field, const char* title) {
    // A cancelled dialog returns an empty string, which leaves the field as it was.
    const QString chosen =
        QFileDialog::getOpenFileName(parent, title, field->text(), kTextPemFilter);
    if (!chosen.isEmpty()) field->setText(chosen);
}

// What a key filter does with one typed character: a null character drops it.
using KeyMap = QChar (*)(QChar);

// A comma is taken as a dot, so typing "192,168" gives "192.168"; any other character that is not
// an address character maps to a null QChar and is dropped. toLatin1 gives 0 for characters
// outside Latin-1, which are dropped the same way.
QChar AddressKey(QChar c) {
    if (c == ',') return '.';
    return IsAddressCharacter(c.toLatin1()) ? c : QChar();
}

// The character is lower-cased before the check and inserted lower-cased, so the field only ever
// holds the lower-case form.
QChar NameKey(QChar c) {
    if (c == ',') return '.';
    const QChar lower = c.toLower();
    return IsNameCharacter(lower.toLatin1()) ? lower : QChar();
}

QChar DigitKey(QChar c) {
    // Only the ASCII digits pass; unlike the other maps, a comma is dropped here.
    return c >= '0' && c <= '9' ? c : QChar();
}

// Typed characters go through the map; keys without a printable character (backspace,
// Enter, Tab, the arrows) keep their usual meaning; pasting is refused like any other
// character the field does not take.
bool FilterKey(QLineEdit* edit, QKeyEvent* event, KeyMap map) {
    // A paste is consumed without inserting anything, so clipboard text never gets past the map.
    if (event->matches(QKeySequence::Paste)) return true;
    const QString text = event->text();
    // Returning false hands non-printing keys and input of more than one character back to the
    // field's own handling.
    if (text.size() != 1 || !text.front().isPrint()) return false;
    const QChar mapped = map(text.front());
    // The filter inserts the mapped character itself and reports the key as handled, so the field
    // never sees the key as typed; a dropped character simply uses up the key.
    if (!mapped.isNull()) edit->insert(mapped);
    return true;
}

}  // namespace

WizardStart CurrentWizardStart() {
    return {WithSlash(ConfigDirectory()), SourceDirectory(), LocalAddresses(),
            LocalCanonicalHostName()};
}

bool TForm1::FormCreate() {
    // Without administrator rights the wizard shows its message and the caller ends the program
    // before any page is shown.
    if (!system_.IsAdministrator()) {
        system_.ShowMessage(kTextNeedsAdministrator);
        return false;
    }
    e_install_dir->setText(Text(start_.existingDir));
    cb_ip_address->setCurrentIndex(0);
    page_ = 1;
    // When an installation exists, the question depends on where setup runs: from the installed
    // directory itself it offers to configure it, otherwise to update it.
    if (!start_.existingDir.empty()) {
        const char* question = SamePath(start_.sourceDir, start_.existingDir)
                                   ? kTextConfigureExisting
                                   : kTextUpdateExisting;
        // Page 1 is checked first, which normalises the directory and reads the snapshot that
        // fills page 2. A "Yes" then starts the wizard on page 2, with the way back to page 1
        // closed.
        if (ValidatePage1() && system_.Ask(Question::ConfigureExisting, question)) {
            configureExisting_ = true;
            page_ = 2;
        }
    }
    ShowPage();
    return true;
}

void TForm1::ShowPage() {
    pages->setCurrentIndex(page_ - 1);
    btn_next->setText(kTextNext);
    // Back is off on page 1, and also on page 2 when page 1 was skipped for an existing
    // installation.
    btn_back->setEnabled(page_ > 1 && !(page_ == 2 && configureExisting_));
    // Entering page 4 makes Enter press Next again; e_schedule_minuteEnter hands the default role
    // to the add button while the minute field has the focus.
    if (page_ == 4) {
        btn_add_schedule->setDefault(false);
        btn_next->setDefault(true);
    }
    // The summary is rebuilt from Choices each time the last page is shown, so changes made after
    // going back appear in it.
    if (page_ == kPageCount) {
        FillSummary();
        btn_next->setText(kTextFinish);
    }
}

void TForm1::btn_backClick() {
    if (page_ < 2) return;
    --page_;
    ShowPage();
}

void TForm1::btn_nextClick() {
    if (page_ == kPageCount) {
        CBusyCursor busy;
        // A step that let the installation go on has shown its message already.
        const InstallReport report =
            RunInstallation(system_, Choices(), snapshot_, start_.sourceDir);
        // An aborted installation keeps the wizard open. Any other result marks it done, so
        // closing no longer asks (FormCloseQuery) and the dialog is accepted.
        if (report.result != InstallResult::Aborted) {
            installationDone_ = true;
            accept();
        }
        return;
    }
    // The page advances only when its check passes; the check of page 3 only prepares page 4 and
    // cannot fail.
    if (!ValidatePage(page_)) return;
    ++page_;
    ShowPage();
}

bool TForm1::ValidatePage(int page) {
    switch (page) {
        case 1:
            return ValidatePage1();
        case 2:
            return ValidatePage2();
        case 3:
            PreparePage4();
            return true;
        case 4:
            return ValidatePage4();
        // Page 5 never gets here, because Next on that page runs the installation instead.
        default:
            return true;
    }
}

bool TForm1::ValidatePage1() {
    // On success the field takes the normalised directory with its final "/". The snapshot is read
    // again and page 2 refilled, so leaving page 1 again replaces the page 2 lists with the
    // configured values.
    const std::optional<std::string> directory =
        ValidateInstallDirectory(system_, Std(e_install_dir->text()));
    if (!directory) {
        e_install_dir->setFocus();
        return false;
    }
    e_install_dir->setText(Text(*directory));
    snapshot_ = ReadExistingConfig(*directory, start_.sourceDir);
    FillPage2();
    return true;
}

void TForm1::FillPage2() {
    // findText gives -1 when the configured address is not in the list; that case, like index 0,
    // selects the first entry.
    const int index = cb_ip_address->findText(Text(snapshot_.ListenAddress()), Qt::MatchExactly);
    cb_ip_address->setCurrentIndex(index > 0 ? index : 0);
    lb_addr_ranges->clear();
    for (const std::string& range : RelayRangesFromConfig(snapshot_.RelayRanges())) {
        lb_addr_ranges->addItem(Text(range));
    }
}

bool TForm1::ValidatePage2() {
    // An empty relay list is accepted only by adding the local range after a "Yes"; a "No" keeps
    // page 2 open.
    if (lb_addr_ranges->count() == 0) {
        if (!system_.Ask(Question::InsertLocalRelay, kTextInsertLocalRelay)) return false;
        lb_addr_ranges->addItem(kTextLocalRelayRange);
    }
    // FillPage3 refills domains, accounts and passwords from the snapshot, so edits on page 3 are
    // lost whenever page 2 is passed again.
    if (!ValidateTls()) return false;
    FillPage3();
    return true;
}

// The batch mode's check of its TLS keys, on the section's fields.
bool TForm1::ValidateTls() {
    // The source stays None when neither of the two radio buttons is checked.
    TlsAnswers answers;
    if (rb_tls_existing->isChecked()) answers.source = TlsSource::Existing;
    if (rb_tls_self_signed->isChecked()) answers.source = TlsSource::SelfSigned;
    answers.certificateFile = Std(e_tls_certificate->text());
    answers.keyFile = Std(e_tls_key->text());
    answers.hostName = Std(e_tls_host->text());
    answers.implicitPorts = cb_tls_ports->isChecked();
    // This is the directory as ValidatePage1 left it, ending with "/" as CheckTlsAnswers expects.
    const std::string directory = Std(e_install_dir->text());
    std::optional<TlsChoice> tls = CheckTlsAnswers(system_, answers, directory);
    if (!tls) {
        // The field that failed is inferred: a usable certificate path sends the focus to the key
        // field, anything else to the certificate field.
        const bool certificateUsable = IsUsableTlsFile(answers.certificateFile, directory);
        (certificateUsable ? e_tls_key : e_tls_certificate)->setFocus();
        return false;
    }
    // tls_ keeps the choice as it stood when page 2 was left; Choices copies it, so later edits to
    // the TLS fields only count after page 2 is passed again.
    tls_ = std::move(*tls);
    return true;
}

// The key is made for the first domain under the selector typed here.
bool TForm1::ValidatePage4() {
    // The trimmed selector must be non-empty and made only of name characters, so "sel_1" fails on
    // the "_".
    if (!cb_dkim->isChecked()) return true;
    if (!IsNameText(Std(e_dkim_selector->text().trimmed()))) {
        system_.ShowMessage(kTextInvalidSelector);
        e_dkim_selector->setFocus();
        return false;
    }
    if (lb_domains->count() == 0) {
        system_.ShowMessage(kTextDkimNeedsDomain);
        return false;
    }
    return true;
}

void TForm1::FillPage3() {
    // passwords_ is rebuilt together with lb_accounts, so row i of the list and entry i of the
    // vector stay the same account.
    lb_domains->clear();
    for (const std::string& domain : snapshot_.DomainList()) lb_domains->addItem(Text(domain));
    lb_accounts->clear();
    passwords_.clear();
    for (const Account& account : snapshot_.accounts) {
        lb_accounts->addItem(Text(account.name));
        passwords_.push_back(Text(account.password));
    }
    // If the administrator account is missing, it is added with an empty password to keep both
    // lists the same length.
    if (!Holds(lb_accounts, kAdminAccount)) {
        lb_accounts->addItem(kAdminAccount);
        passwords_.emplace_back();
    }
}

void TForm1::PreparePage4() {
    // Scheduled exchange is offered only while the scheduler unit runs; otherwise the time widgets
    // are hidden and the button to start the scheduler is shown in their place.
    const bool running = QueryServiceState(system_, kSchedulerUnit) == UnitState::Running;
    rb_exchange_scheduled->setEnabled(running);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{e_schedule_hour, e_schedule_minute, l_schedule_colon,
                                         lb_schedule, btn_add_schedule, btn_rm_schedule}) {
        widget->setVisible(running);
    }
    l_scheduler_needed->setVisible(!running);
    btn_start_scheduler->setVisible(!running);
}

bool TForm1::IsNewInstallation() const {
    // An installation is new when none was found at start, or when page 1 now names a different
    // directory than the one found.
    return start_.existingDir.empty() || !SamePath(Std(e_install_dir->text()), start_.existingDir);
}

void TForm1::FillSummary() {
    l_notice->setVisible(IsNewInstallation());
    QStringList lines;
    const InstallChoices choices = Choices();
    for (const std::string& line : BuildSummary(choices)) lines << Text(line);
    for (const std::string& line : SendleSummary(choices, snapshot_.hasSendleConfig)) {
        lines << Text(line);
    }
    m_summary->setPlainText(lines.join('\n'));
}

InstallChoices TForm1::Choices() const {
    InstallChoices choices;
    choices.directory = Std(e_install_dir->text());
    choices.listenIndex = cb_ip_address->currentIndex();
    choices.listenAddress = Std(cb_ip_address->currentText());
    choices.relayRanges = Items(lb_addr_ranges);
    choices.domains = Items(lb_domains);
    const std::vector<std::string> names = Items(lb_accounts);
    // passwords_[i] is read without a bounds check; FillPage3 and the add and remove handlers keep
    // it the same length as lb_accounts.
    for (std::size_t i = 0; i < names.size(); ++i) {
        choices.accounts.push_back({names[i], Std(passwords_[i])});
    }
    choices.viaRelay = rb_send_relay->isChecked();
    choices.relayHost = Std(e_relay_host->text().trimmed());
    choices.atSpecificTimes = rb_exchange_scheduled->isChecked();
    // Scheduling counts as available when the radio button is enabled, that is when the scheduler
    // was running at the last PreparePage4.
    choices.schedulingEnabled = rb_exchange_scheduled->isEnabled();
    choices.times = Items(lb_schedule);
    choices.newInstallation = IsNewInstallation();
    choices.tls = tls_;
    // A DKIM key is only chosen when a domain exists, and it is always made for the first domain
    // in the list.
    if (cb_dkim->isChecked() && !choices.domains.empty()) {
        choices.dkimSelector = Std(e_dkim_selector->text().trimmed());
        choices.dkimDomain = choices.domains.front();
    }
    return choices;
}

void TForm1::btn_abortClick() {
    reject();
}

void TForm1::reject() {
    // Escape, the window's close button and Abort all go through this question; once the
    // installation is done it is not asked.
    if (FormCloseQuery()) QDialog::reject();
}

bool TForm1::FormCloseQuery() {
    return installationDone_ || system_.Ask(Question::AbortInstallation, kTextAbortQuestion);
}

void TForm1::btn_browse_dirClick() {
    // A cancelled dialog returns an empty string, which keeps the field; the final "/" is added
    // later by the page 1 check.
    const QString chosen =
        QFileDialog::getExistingDirectory(this, kTextBrowseTitle, e_install_dir->text());
    if (!chosen.isEmpty()) e_install_dir->setText(chosen);
}

bool TForm1::CheckAddressField(QLineEdit* edit) {
    if (IsValidAddress(Std(edit->text()))) return true;
    system_.ShowMessage(kTextInvalidAddress);
    edit->setFocus();
    return false;
}

void TForm1::btn_add_addr_rangeClick() {
    // The netmask is checked only when the address passed, so at most one message is shown.
    if (!CheckAddressField(e_addr_relay_address) || !CheckAddressField(e_addr_relay_netmask)) {
        return;
    }
    const QString range =
        e_addr_relay_address->text().trimmed() + "/" + e_addr_relay_netmask->text().trimmed();
    if (Holds(lb_addr_ranges, range)) return;
    lb_addr_ranges->addItem(range);
    // Both fields go back to the any-address text, and the address field is selected so the next
    // typing replaces it.
    e_addr_relay_address->setText(kTextAnyAddress);
    e_addr_relay_netmask->setText(kTextAnyAddress);
    e_addr_relay_address->setFocus();
    e_addr_relay_address->selectAll();
}

void TForm1::btn_rm_addr_rangeClick() {
    RemoveSelected(lb_addr_ranges);
}

void TForm1::btn_browse_certificateClick() {
    BrowsePemFile(this, e_tls_certificate, kTextTlsCertificateTitle);
}

void TForm1::btn_browse_keyClick() {
    BrowsePemFile(this, e_tls_key, kTextTlsKeyTitle);
}

void TForm1::rb_tlsClick() {
    const bool existing = rb_tls_existing->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             e_tls_certificate, btn_browse_certificate, e_tls_key, btn_browse_key}) {
        widget->setEnabled(existing);
    }
    e_tls_host->setEnabled(rb_tls_self_signed->isChecked());
    // The ports option counts for both kinds of TLS and is off only without TLS.
    cb_tls_ports->setEnabled(!rb_tls_none->isChecked());
}

void TForm1::btn_add_domainsClick() {
    const QString domain = e_domains->text().trimmed();
    if (domain.isEmpty() || Holds(lb_domains, domain)) return;
    lb_domains->addItem(domain);
    e_domains->clear();
    e_domains->setFocus();
}

void TForm1::btn_rm_domainsClick() {
    RemoveSelected(lb_domains);
}

void TForm1::btn_add_accountsClick() {
    const QString name = e_accounts->text().trimmed();
    if (name.isEmpty() || Holds(lb_accounts, name)) return;
    QString password;  // a new account starts with empty fields
    // A cancelled password dialog adds nothing, so lb_accounts and passwords_ never get out of
    // step.
    if (!fo_passworteingabe->AskPassword(name, password)) return;
    lb_accounts->addItem(name);
    passwords_.push_back(password);
    e_accounts->clear();
    e_accounts->setFocus();
}

void TForm1::btn_rm_accountsClick() {
    const int row = lb_accounts->currentRow();
    if (row < 0) return;
    // The administrator account cannot be removed, whatever the case of its letters.
    if (lb_accounts->item(row)->text().toUpper() == QString(kAdminAccount).toUpper()) {
        system_.ShowMessage(kTextAdminMustStay);
        return;
    }
    RemoveRow(lb_accounts, row);
    // The same row is erased from passwords_ to keep it parallel to the list.
    passwords_.erase(passwords_.begin() + row);
}

void TForm1::btn_passwordClick() {
    const int row = lb_accounts->currentRow();
    if (row < 0) return;
    // The dialog works on a copy, and only an accepted dialog writes the new password back.
    QString password = passwords_[static_cast<std::size_t>(row)];
    if (fo_passworteingabe->AskPassword(lb_accounts->item(row)->text(), password)) {
        passwords_[static_cast<std::size_t>(row)] = password;
    }
}

void TForm1::btn_add_scheduleClick() {
    // Adding a time also selects the scheduled exchange, even when the entry is then refused.
    rb_exchange_scheduled->setChecked(true);
    const std::string hour = Std(e_schedule_hour->text().trimmed());
    const std::string minute = Std(e_schedule_minute->text().trimmed());
    const std::string entry = ScheduleEntry(hour, minute);
    // The padded entry is compared too: "7:5" and "07:05" are the same time, and the same
    // time twice would send the outgoing mail twice.
    if (hour.empty() || Holds(lb_schedule, Text(hour + ":" + minute)) ||
        Holds(lb_schedule, Text(entry))) {
        return;
    }
    lb_schedule->addItem(Text(entry));
    e_schedule_hour->clear();
    e_schedule_minute->clear();
    e_schedule_hour->setFocus();
}

void TForm1::btn_rm_scheduleClick() {
    RemoveSelected(lb_schedule);
}

void TForm1::btn_start_schedulerClick() {
    {
        // The braces end the hourglass and hide the status window before PreparePage4 reads the
        // unit state again, so the page shows whatever state the start left behind.
        CBusyCursor busy;
        system_.ShowStatus(Format(kTextStarting, kSchedulerService));
        StartServiceAndWait(system_, kSchedulerUnit);
        system_.HideStatus();
    }
    PreparePage4();
}

void TForm1::btn_checkClick() {
    CBusyCursor busy;
    CheckOptions options;
    // The check runs on the page 1 directory with the password of the account named exactly like
    // the administrator account, or an empty password when there is none.
    options.configDir = Std(e_install_dir->text());
    const InstallChoices choices = Choices();
    for (const Account& account : choices.accounts) {
        if (account.name == kAdminAccount) options.password = account.password;
    }
    QStringList lines{Text(Format(kTextCheckStarting, options.configDir))};
    // Each hop adds its line and redraws the whole status text, so progress shows while the check
    // runs; the verdict is added last and the window stays open.
    const CheckReport report = RunInstallCheck(options, [&](const HopResult& result) {
        lines << Text(FormatHopLine(result));
        system_.ShowStatus(Std(lines.join('\n')));
    });
    lines << Text(FormatVerdict(report));
    system_.ShowStatus(Std(lines.join('\n')));
}

void TForm1::e_schedule_hourChange() {
    // After two characters the focus moves on to the minute field.
    if (e_schedule_hour->text().size() > 1) e_schedule_minute->setFocus();
}

bool TForm1::e_addr_relay_addressKeyPress(QLineEdit* edit, QKeyEvent* event) {
    return FilterKey(edit, event, AddressKey);
}

bool TForm1::e_domainsKeyPress(QLineEdit* edit, QKeyEvent* event) {
    return FilterKey(edit, event, NameKey);
}

bool TForm1::e_schedule_hourKeyPress(QLineEdit* edit, QKeyEvent* event) {
    return FilterKey(edit, event, DigitKey);
}

bool TForm1::CheckTimeField(QLineEdit* edit, int limit, const char* message) {
    // While this check's message is open, a check started by the focus change it causes passes at
    // once, so only one message box appears.
    if (checkingField_) return true;
    // The trimmed text is written back, so the field holds exactly what was checked.
    edit->setText(edit->text().trimmed());
    if (IsValidTimeField(Std(edit->text()), limit)) return true;
    checkingField_ = true;
    system_.ShowMessage(message);
    edit->setFocus();
    checkingField_ = false;
    return false;
}

void TForm1::e_schedule_hourExit() {
    // Hours must be below 24, so "24" is refused while an empty field passes.
    CheckTimeField(e_schedule_hour, 24, kTextHourRange);
}

void TForm1::e_schedule_minuteExit() {
    CheckTimeField(e_schedule_minute, 60, kTextMinuteRange);
}

void TForm1::e_schedule_minuteEnter() {
    btn_add_schedule->setDefault(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The cast result is used only after watched has been matched against the filtered fields.
        auto* edit = static_cast<QLineEdit*>(watched);
        if (watched == e_addr_relay_address || watched == e_addr_relay_netmask) {
            return e_addr_relay_addressKeyPress(edit, key);
        }
        if (watched == e_domains || watched == e_accounts) return e_domainsKeyPress(edit, key);
        if (watched == e_schedule_hour || watched == e_schedule_minute) {
            return e_schedule_hourKeyPress(edit, key);
        }
    }
    if (event->type() == QEvent::FocusIn && watched == e_schedule_minute) {
        e_schedule_minuteEnter();
    }
    if (event->type() == QEvent::FocusOut) {
        // Leaving the window (a message box, another program) is not leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to a message box, popup or other window does not count as leaving the field,
        // so no check runs for it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == e_schedule_hour) e_schedule_hourExit();
            if (watched == e_schedule_minute) e_schedule_minuteExit();
        }
    }
    // Every event, including filtered keys, is also offered to the base class filter; its result
    // is returned for those that are not key presses in these fields.
    return QDialog::eventFilter(watched, event);
}

}  // namespace qv::setup
