// The wizard window's pages and controls: captions, accelerators, tab order, connections.
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "CheckTexts.h"
#include "SetupTexts.h"
#include "TForm1.h"
#include "Tfo_passworteingabe.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

constexpr int kAddressLength = 15;
// Two characters for an hour or a minute. The key-filter test expects focus to move on to the
// minute field once the hour has two digits.
constexpr int kTimeLength = 2;

// The label's accelerator (an & in its text) moves focus to `buddy`. The label is a child of
// `parent`, so it is deleted with the page or group.
QLabel* Buddy(const char* text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A trailing stretch keeps the buttons at the top beside a taller list. The returned layout has no
// parent until a grid adopts it with addLayout.
QVBoxLayout* ButtonColumn(std::initializer_list<QPushButton*> buttons) {
    auto* column = new QVBoxLayout;
    for (QPushButton* button : buttons) column->addWidget(button);
    column->addStretch();
    return column;
}

}  // namespace

// Builds every page into the stack before the shared button row, because ConnectHandlers and the
// password dialog need all control pointers to exist. The order of the BuildPage calls fixes the
// stack indices 0 to 4 as pages 1 to 5.
TForm1::TForm1(ISetupSystem& system, WizardStart start, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      system_(system),
      start_(std::move(start)) {
    setWindowTitle(kTextCaption);
    // Must exist before the BuildPage calls, since each page is created as its child and appended
    // with addWidget.
    pages = new QStackedWidget(this);
    BuildPage1();
    BuildPage2();
    BuildPage3();
    BuildPage4();
    BuildPage5();

    btn_back = new QPushButton(kTextBack, this);
    btn_next = new QPushButton(kTextNext, this);
    // Enter presses Next. QDialog push buttons are auto-default, so a focused button could take
    // Enter instead; the browse and check buttons turn that off for this reason.
    btn_next->setDefault(true);
    btn_abort = new QPushButton(kTextAbort, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_back);
    buttons->addWidget(btn_next);
    buttons->addSpacing(12);
    buttons->addWidget(btn_abort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    // One dialog is created here and reused for every account. It gets system_ so it can report
    // differing passwords.
    fo_passworteingabe = new Tfo_passworteingabe(system_, this);
    // Comes last, after every page and the password dialog exist, because the connection table
    // dereferences all the button pointers.
    ConnectHandlers();
    setFixedSize(600, 440);
    // Centres the fixed 600x440 window: the window centre is moved to the centre of the screen's
    // available area. This is skipped when Qt reports no primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Shared page header: a bold "step" caption two points larger than normal, then the wrapped title.
// Every page gets a QVBoxLayout here, and BuildPage1 to BuildPage5 rely on that when they
// static_cast page->layout(). Pages join the stack in call order.
QWidget* TForm1::BuildPage(int number, const char* title) {
    auto* page = new QWidget(pages);
    auto* step = new QLabel(QString::fromStdString(Format(kTextStep, number)), page);
    QFont bold = step->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    step->setFont(bold);
    auto* text = new QLabel(title, page);
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(step);
    layout->addWidget(text);
    layout->addSpacing(8);
    pages->addWidget(page);
    return page;
}

void TForm1::BuildPage1() {
    QWidget* page = BuildPage(1, kTextTitle1);
    e_install_dir = new QLineEdit(page);
    btn_browse_dir = new QPushButton(kTextBrowse, page);
    auto* row = new QHBoxLayout;
    row->addWidget(Buddy(kTextDirectory, e_install_dir, page));
    // Stretch factor 1 gives the directory field all spare width, so the label and the browse
    // button keep their natural size.
    row->addWidget(e_install_dir, 1);
    row->addWidget(btn_browse_dir);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addLayout(row);
    // Pushes the row to the top of the page.
    layout->addStretch();
}

void TForm1::BuildPage2() {
    QWidget* page = BuildPage(2, kTextTitle2);
    cb_ip_address = new QComboBox(page);
    // Item 0 is the "all addresses" entry, and the host's addresses follow from index 1. With the
    // test's two addresses, the combo holds three items.
    cb_ip_address->addItem(kTextAllAddresses);
    for (const std::string& address : start_.addresses) {
        cb_ip_address->addItem(QString::fromStdString(address));
    }
    e_addr_relay_address = new QLineEdit(kTextAnyAddress, page);
    e_addr_relay_netmask = new QLineEdit(kTextAnyAddress, page);
    for (QLineEdit* edit : {e_addr_relay_address, e_addr_relay_netmask}) {
        edit->setMaxLength(kAddressLength);
    }
    lb_addr_ranges = new QListWidget(page);
    btn_add_addr_range = new QPushButton(kTextAdd, page);
    btn_rm_addr_range = new QPushButton(kTextRemove, page);

    // Columns: 0 holds labels, 1 holds fields and the range list, 2 holds buttons. The combo spans
    // columns 1 and 2, and the relay caption spans all three.
    auto* grid = new QGridLayout;
    grid->addWidget(Buddy(kTextIpAddress, cb_ip_address, page), 0, 0);
    grid->addWidget(cb_ip_address, 0, 1, 1, 2);
    grid->addWidget(new QLabel(kTextRelayRanges, page), 1, 0, 1, 3);
    grid->addWidget(Buddy(kTextRelayAddress, e_addr_relay_address, page), 2, 0);
    grid->addWidget(e_addr_relay_address, 2, 1);
    grid->addWidget(Buddy(kTextRelayNetmask, e_addr_relay_netmask, page), 3, 0);
    grid->addWidget(e_addr_relay_netmask, 3, 1);
    grid->addWidget(lb_addr_ranges, 4, 1);
    grid->addLayout(ButtonColumn({btn_add_addr_range, btn_rm_addr_range}), 4, 2);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // Stretch 1 gives the grid any extra height, so the TLS group below keeps its natural height.
    layout->addLayout(grid, 1);
    layout->addWidget(BuildTlsGroup(page));
}

// Certificate and key for STARTTLS, STLS and the TLS ports: none (the default), files the host
// has, or a pair the installation makes for a host name.
QGroupBox* TForm1::BuildTlsGroup(QWidget* page) {
    auto* group = new QGroupBox(kTextTlsGroup, page);
    rb_tls_none = new QRadioButton(kTextTlsNone, group);
    // "None" starts checked. The rb_tlsClick call in ConnectHandlers then disables the fields that
    // belong to the other choices.
    rb_tls_none->setChecked(true);
    rb_tls_existing = new QRadioButton(kTextTlsExisting, group);
    rb_tls_self_signed = new QRadioButton(kTextTlsSelfSigned, group);
    e_tls_certificate = new QLineEdit(group);
    btn_browse_certificate = new QPushButton(kTextTlsBrowse, group);
    e_tls_key = new QLineEdit(group);
    btn_browse_key = new QPushButton(kTextTlsBrowse, group);
    // Narrow browse buttons that are not auto-default, so pressing Enter in a path field still
    // triggers Next rather than a file picker.
    for (QPushButton* button : {btn_browse_certificate, btn_browse_key}) {
        button->setAutoDefault(false);
        button->setFixedWidth(32);
    }
    // Starts with the host name from start_. The TLS tests expect "mail.example" here when the
    // form is built with that name.
    e_tls_host = new QLineEdit(QString::fromStdString(start_.hostName), group);
    cb_tls_ports = new QCheckBox(kTextTlsPorts, group);

    auto* files = new QHBoxLayout;
    files->addWidget(Buddy(kTextTlsCertificate, e_tls_certificate, group));
    files->addWidget(e_tls_certificate, 1);
    files->addWidget(btn_browse_certificate);
    files->addWidget(Buddy(kTextTlsKey, e_tls_key, group));
    files->addWidget(e_tls_key, 1);
    files->addWidget(btn_browse_key);
    auto* grid = new QGridLayout(group);
    // Each choice sits in column 0 with its own fields in column 1. The ports box shares row 0
    // with "none", and the TLS test shows it disabled while "none" is chosen.
    grid->addWidget(rb_tls_none, 0, 0);
    grid->addWidget(cb_tls_ports, 0, 1);
    grid->addWidget(rb_tls_existing, 1, 0);
    grid->addLayout(files, 1, 1);
    grid->addWidget(rb_tls_self_signed, 2, 0);
    grid->addWidget(e_tls_host, 2, 1);
    return group;
}

void TForm1::BuildPage3() {
    QWidget* page = BuildPage(3, kTextTitle3);
    e_domains = new QLineEdit(page);
    lb_domains = new QListWidget(page);
    btn_add_domains = new QPushButton(kTextAdd, page);
    btn_rm_domains = new QPushButton(kTextRemove, page);
    e_accounts = new QLineEdit(page);
    lb_accounts = new QListWidget(page);
    btn_add_accounts = new QPushButton(kTextAddAccount, page);
    btn_rm_accounts = new QPushButton(kTextRemoveAccount, page);
    btn_password = new QPushButton(kTextPassword, page);

    // Domains use columns 0 and 1, accounts use columns 2 and 3. Each side stacks label, edit and
    // list, with its button column beside the list.
    auto* grid = new QGridLayout;
    grid->addWidget(Buddy(kTextDomains, e_domains, page), 0, 0);
    grid->addWidget(e_domains, 1, 0);
    grid->addWidget(lb_domains, 2, 0);
    grid->addLayout(ButtonColumn({btn_add_domains, btn_rm_domains}), 2, 1);
    grid->addWidget(Buddy(kTextAccounts, e_accounts, page), 0, 2);
    grid->addWidget(e_accounts, 1, 2);
    grid->addWidget(lb_accounts, 2, 2);
    grid->addLayout(ButtonColumn({btn_add_accounts, btn_rm_accounts, btn_password}), 2, 3);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(grid);
}

void TForm1::BuildPage4() {
    QWidget* page = BuildPage(4, kTextTitle4);
    // Groups how mail leaves the host: directly, or through a relay host, with optional DKIM
    // signing.
    auto* send = new QGroupBox(kTextSendGroup, page);
    rb_send_direct = new QRadioButton(kTextSendDirect, send);
    rb_send_direct->setChecked(true);
    rb_send_relay = new QRadioButton(kTextSendRelay, send);
    e_relay_host = new QLineEdit(send);
    auto* sendLayout = new QGridLayout(send);
    sendLayout->addWidget(rb_send_direct, 0, 0, 1, 2);
    sendLayout->addWidget(rb_send_relay, 1, 0);
    sendLayout->addWidget(e_relay_host, 1, 1);
    cb_dkim = new QCheckBox(kTextSignDkim, send);
    e_dkim_selector = new QLineEdit(kTextDefaultSelector, send);
    e_dkim_selector->setEnabled(false);
    // The selector follows the checkbox directly through toggled -> setEnabled, with no handler in
    // between. It starts disabled to match the unchecked box.
    connect(cb_dkim, &QCheckBox::toggled, e_dkim_selector, &QWidget::setEnabled);
    sendLayout->addWidget(cb_dkim, 2, 0);
    sendLayout->addWidget(e_dkim_selector, 2, 1);

    // Groups when mail is exchanged: immediately, or at listed times of day.
    auto* when = new QGroupBox(kTextWhenGroup, page);
    rb_exchange_immediately = new QRadioButton(kTextImmediately, when);
    rb_exchange_immediately->setChecked(true);
    rb_exchange_scheduled = new QRadioButton(kTextSpecificTimes, when);
    e_schedule_hour = new QLineEdit(when);
    l_schedule_colon = new QLabel(kTextTimeSeparator, when);
    e_schedule_minute = new QLineEdit(when);
    for (QLineEdit* edit : {e_schedule_hour, e_schedule_minute}) {
        edit->setMaxLength(kTimeLength);
        edit->setFixedWidth(36);
    }
    lb_schedule = new QListWidget(when);
    btn_add_schedule = new QPushButton(kTextAdd, when);
    btn_rm_schedule = new QPushButton(kTextRemove, when);
    // The scheduler notice and its start button share row 3 with the time controls. The tests show
    // that only one of these sets is visible, depending on whether the scheduler unit runs.
    l_scheduler_needed = new QLabel(kTextSchedulerNeeded, when);
    l_scheduler_needed->setWordWrap(true);
    btn_start_scheduler = new QPushButton(kTextStartScheduler, when);

    auto* time = new QHBoxLayout;
    time->addWidget(e_schedule_hour);
    time->addWidget(l_schedule_colon);
    time->addWidget(e_schedule_minute);
    time->addStretch();
    auto* whenLayout = new QGridLayout(when);
    whenLayout->addWidget(rb_exchange_immediately, 0, 0);
    whenLayout->addWidget(rb_exchange_scheduled, 1, 0);
    whenLayout->addLayout(time, 1, 1);
    whenLayout->addWidget(lb_schedule, 2, 1);
    whenLayout->addLayout(ButtonColumn({btn_add_schedule, btn_rm_schedule}), 2, 2);
    whenLayout->addWidget(l_scheduler_needed, 3, 0, 1, 2);
    whenLayout->addWidget(btn_start_scheduler, 3, 2);

    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(send);
    layout->addWidget(when);
}

void TForm1::BuildPage5() {
    QWidget* page = BuildPage(5, kTextTitle5);
    m_summary = new QPlainTextEdit(page);
    m_summary->setReadOnly(true);
    // An always-visible scrollbar keeps the text width the same whether or not the summary fits
    // the box.
    m_summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l_notice = new QLabel(kTextNotice, page);
    l_notice->setWordWrap(true);
    QFont bold = l_notice->font();
    bold.setBold(true);
    l_notice->setFont(bold);
    btn_check = new QPushButton(kTextCheckButton, page);
    // Not auto-default, so Enter on the last page still presses the default Next ("Finish")
    // button.
    btn_check->setAutoDefault(false);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    layout->addWidget(m_summary);
    layout->addWidget(l_notice);
    // AlignLeft keeps the button at its natural width instead of stretching it across the page.
    layout->addWidget(btn_check, 0, Qt::AlignLeft);
}

void TForm1::ConnectHandlers() {
    // Each button paired with its handler. A new button needs a row here, or its clicks do
    // nothing.
    const std::pair<QPushButton*, void (TForm1::*)()> clicks[] = {
        {btn_back, &TForm1::btn_backClick},
        {btn_next, &TForm1::btn_nextClick},
        {btn_abort, &TForm1::btn_abortClick},
        {btn_browse_dir, &TForm1::btn_browse_dirClick},
        {btn_add_addr_range, &TForm1::btn_add_addr_rangeClick},
        {btn_rm_addr_range, &TForm1::btn_rm_addr_rangeClick},
        {btn_browse_certificate, &TForm1::btn_browse_certificateClick},
        {btn_browse_key, &TForm1::btn_browse_keyClick},
        {btn_add_domains, &TForm1::btn_add_domainsClick},
        {btn_rm_domains, &TForm1::btn_rm_domainsClick},
        {btn_add_accounts, &TForm1::btn_add_accountsClick},
        {btn_rm_accounts, &TForm1::btn_rm_accountsClick},
        {btn_password, &TForm1::btn_passwordClick},
        {btn_add_schedule, &TForm1::btn_add_scheduleClick},
        {btn_rm_schedule, &TForm1::btn_rm_scheduleClick},
        {btn_start_scheduler, &TForm1::btn_start_schedulerClick},
        {btn_check, &TForm1::btn_checkClick},
    };
    for (const auto& [button, handler] : clicks) {
        connect(button, &QPushButton::clicked, this, handler);
    }
    // toggled fires both for the button turning off and for the one turning on, so rb_tlsClick
    // runs twice per change. It has to read the current states rather than rely on which button
    // sent the signal.
    for (QRadioButton* choice : {rb_tls_none, rb_tls_existing, rb_tls_self_signed}) {
        connect(choice, &QRadioButton::toggled, this, &TForm1::rb_tlsClick);
    }
    // Run once by hand so the fields match the initial "none" choice. The TLS test expects all of
    // them disabled before any click.
    rb_tlsClick();
    connect(e_schedule_hour, &QLineEdit::textChanged, this, &TForm1::e_schedule_hourChange);
    // The form filters the key events of these six edits. The key-filter test shows commas turned
    // into dots, letters lowered or dropped, and spaces removed.
    for (QLineEdit* edit : {e_addr_relay_address, e_addr_relay_netmask, e_domains, e_accounts,
                            e_schedule_hour, e_schedule_minute}) {
        edit->installEventFilter(this);
    }
}

}  // namespace qv::setup
