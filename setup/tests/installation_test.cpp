// RunInstallation against the recording fake: the order of its steps, what it writes, the
// questions it asks and each way it aborts or goes on.
#include "Installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "DkimKey.h"
#include "RecordingSetupSystem.h"
#include "SetupTexts.h"
#include "TestDir.h"
#include "accounts/AccountList.h"

namespace qv::setup {
namespace {

namespace fs = std::filesystem;
using test::CTempDir;
using test::ReadText;
using test::WriteText;

const std::vector<std::string> kProgramFiles{"aliases", "liesmich.txt", "sortwell",
                                             "pellar",  "readme.txt",   "sendle",
                                             "hollin",  "logmere",      "setup"};

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class InstallationTest : public ::testing::Test {
  public:
    void SetUp() override {
        for (const std::string& name : kProgramFiles) WriteText(source_.Dir() + name, name);
        WriteText(source_.Dir() + "Ostrell.pdf", "%PDF");
        ::chmod((source_.Dir() + "hollin").c_str(), 0755);
        choices_.directory = install_.Dir();
        choices_.listenAddress = "All available IPs";
        choices_.relayRanges = {"127.0.0.1/255.255.255.255"};
        choices_.domains = {"example.org"};
        choices_.accounts = {{"admin", "adminpw"}, {"ann", "s3cret"}};
    }

    InstallResult Run() {
        snapshot_ = ReadExistingConfig(install_.Dir(), source_.Dir());
        report_ = RunInstallation(*system_, choices_, snapshot_, source_.Dir());
        return report_.result;
    }

    std::string Dir() const { return install_.Dir(); }
    std::string Src() const { return source_.Dir(); }

    // The events without the copy progress, which has its own test.
    std::vector<std::string> EventsWithoutCopies() const {
        std::vector<std::string> events;
        for (const std::string& event : system_->events) {
            if (event.rfind("status Copy ", 0) != 0) events.push_back(event);
        }
        return events;
    }

    CTempDir source_;
    CTempDir install_;
    InstallChoices choices_;
    ConfigSnapshot snapshot_;
    InstallReport report_;
    std::unique_ptr<CRecordingSetupSystem> system_ = std::make_unique<CRecordingSetupSystem>();
};

TEST_F(InstallationTest, NewInstallationRunsTheStepsInOrder) {
    system_->services.AddUnit("Pellar", UnitState::Running);
    system_->services.AddUnit("Sortwell", UnitState::Running);

    EXPECT_EQ(Run(), InstallResult::Done);

    EXPECT_EQ(EventsWithoutCopies(), (std::vector<std::string>{
                                         "status Stopping service Sortwell",
                                         "stop Sortwell",
                                         "status Stopping service Pellar",
                                         "stop Pellar",
                                         "environment MAILCONFIGDIR=" + Dir(),
                                         "schedule",
                                         "status Installing service Hollin",
                                         "install Hollin",
                                         "status Installing service Sortwell",
                                         "remove Sortwell",
                                         "install Sortwell",
                                         "status Installing service Pellar",
                                         "remove Pellar",
                                         "install Pellar",
                                         "status Installing service Logmere",
                                         "install Logmere",
                                         std::string("ask ") + kTextRebootQuestion,
                                         "reboot",
                                     }));
    for (const char* name : {"domains", "sortwell.cfg", "pellar.cfg", "hollin.cfg", "logmere.cfg",
                             "resolv.conf", "sendmail.cmd", "outgoing/newmail.cmd"}) {
        EXPECT_TRUE(fs::is_regular_file(Dir() + name)) << name;
    }
    for (const char* name : {"spool", "queue", "outgoing", "error", "syslog"}) {
        EXPECT_TRUE(fs::is_directory(Dir() + name)) << name;
    }
    const auto& unit = system_->services.units.front();
    EXPECT_EQ(unit.spec.name, "Hollin");
    EXPECT_EQ(unit.spec.displayName, "Quorvane SMTP Server");
    EXPECT_EQ(unit.spec.programPath, Dir() + "hollin");
    EXPECT_EQ(unit.spec.configDir, Dir());
    EXPECT_TRUE(unit.spec.automaticStart);
}

TEST_F(InstallationTest, NewInstallationGetsSendleConfigAndAnUpdateKeepsIt) {
    EXPECT_EQ(Run(), InstallResult::Done);
    const std::string stars =
        "# ******************************************************************************\r\n";
    EXPECT_EQ(ReadText(Dir() + "sendle.cfg"),
              stars + "# Quorvane SMTP Client 2.1\r\n" + stars +
                  "\r\n"
                  "# try the next mail exchanger of a domain after a failed connection or a 4xx "
                  "reply (=1)\r\n"
                  "TryAllExchangers:\t1\r\n"
                  "\r\n"
                  "# give a message up after this many hours and tell its sender (0: never by "
                  "age)\r\n"
                  "BounceAfterHours:\t120\r\n"
                  "\r\n"
                  "# sign outgoing mail from this domain with DKIM (the key file is readable by "
                  "root only)\r\n"
                  "#DkimDomain:\texample.com\r\n"
                  "#DkimSelector:\tmail\r\n"
                  "#DkimKey:\t" +
                  Dir() + "dkim-mail.pem\r\n");
    EXPECT_EQ(ModeOf(Dir() + "sendle.cfg"), 0644u);

    // The administrator's own file, also in a directory installed anew, stays as it is.
    const std::string own = "TryAllExchangers: 0\nBounceAfterHours: 0\n";
    WriteText(Dir() + "sendle.cfg", own);
    for (const bool newInstallation : {false, true}) {
        choices_.newInstallation = newInstallation;
        Run();
        EXPECT_EQ(ReadText(Dir() + "sendle.cfg"), own);
    }
}

// The record's public key, taken from the message that shows it.
std::string PublishedKey(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        const auto at = message.find("\nsel1._domainkey.example.org IN TXT \"v=DKIM1; k=rsa; p=");
        if (at == std::string::npos) continue;
        const auto start = message.find("p=", at) + 2;
        EXPECT_EQ(message.back(), '"');
        return message.substr(start, message.size() - start - 1);
    }
    ADD_FAILURE() << "no DKIM record shown";
    return {};
}

TEST_F(InstallationTest, DkimKeyIsMadeOnceReadableByRootOnlyAndItsRecordShown) {
    choices_.dkimSelector = "sel1";
    choices_.dkimDomain = "example.org";
    EXPECT_EQ(Run(), InstallResult::Done);
    const std::string key = Dir() + "dkim-sel1.pem";
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(ReadText(key).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    const std::string config = ReadText(Dir() + "sendle.cfg");
    EXPECT_NE(config.find("\r\nDkimDomain:\texample.org\r\nDkimSelector:\tsel1\r\nDkimKey:\t" +
                          key + "\r\n"),
              std::string::npos)
        << config;
    const std::string published = PublishedKey(system_->messages);
    EXPECT_EQ(published, DkimPublicKeyOfFile(key));
    // A 2048-bit RSA key's SubjectPublicKeyInfo is 294 bytes: 392 base64 characters.
    EXPECT_EQ(published.size(), 392u);

    // Again, with the administrator's edits in the file: the key stays (it may be published
    // already), the file keeps its other lines and takes the DKIM keys once.
    WriteText(Dir() + "sendle.cfg",
              "BounceAfterHours: 48\r\n" + config + "dkimkey: /elsewhere\r\n");
    choices_.newInstallation = false;
    system_ = std::make_unique<CRecordingSetupSystem>();
    Run();
    EXPECT_EQ(PublishedKey(system_->messages), published);
    const std::string again = ReadText(Dir() + "sendle.cfg");
    EXPECT_EQ(again.rfind("BounceAfterHours: 48\r\n", 0), 0u) << again;
    EXPECT_EQ(again.find("elsewhere"), std::string::npos) << again;
    for (const char* line :
         {"\r\nDkimKey:\t", "# sign outgoing mail", "\r\nBounceAfterHours:\t120"}) {
        const auto first = again.find(line);
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(again.find(line, first + 1), std::string::npos) << line;
    }
}

TEST_F(InstallationTest, CopiesTheProgramFilesAndTheManualKeepingTheRunBit) {
    WriteText(Dir() + "aliases", "my own aliases");
    Run();
    std::vector<std::string> copies;
    for (const std::string& event : system_->events) {
        if (event.rfind("status Copy ", 0) == 0) copies.push_back(event);
    }
    ASSERT_EQ(copies.size(), kProgramFiles.size());  // the existing aliases are not replaced
    EXPECT_EQ(copies.front(), "status Copy " + Src() + "liesmich.txt to " + Dir());
    EXPECT_EQ(copies.back(), "status Copy " + Src() + "Ostrell.pdf to " + Dir() + "doc/");
    EXPECT_EQ(ReadText(Dir() + "aliases"), "my own aliases");
    EXPECT_EQ(ReadText(Dir() + "sendle"), "sendle");
    EXPECT_EQ(ModeOf(Dir() + "hollin"), 0755u);
    EXPECT_EQ(ReadText(Dir() + "doc/Ostrell.pdf"), "%PDF");
}

TEST_F(InstallationTest, AccountsAreWrittenScrambledAndTheServicesReadThemBack) {
    Run();
    const std::string spool = Dir() + "spool/";
    EXPECT_EQ(ReadText(spool + "ann/config"), "Password:\tqcrypt\r\n");
    const std::string stored = ReadText(spool + "ann/password");
    EXPECT_EQ(stored.size(), 4 * std::string("s3cret").size() + 2);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_EQ(ModeOf(spool + "ann/password"), 0600u);

    // The services' own account loader reads back what the setup wrote.
    CAccountList accounts;
    ASSERT_TRUE(accounts.Load(spool));
    std::string password;
    ASSERT_TRUE(accounts.Lookup("ann", &password));
    EXPECT_EQ(password, "s3cret");
    ASSERT_TRUE(accounts.Lookup("admin", &password));
    EXPECT_EQ(password, "adminpw");
}

TEST_F(InstallationTest, AnAccountNameThatNamesNoAccountDirectoryFailsAndTheRunGoesOn) {
    choices_.accounts = {{"..", "x"}, {std::string(300, 'a'), "z"}, {"ann", "y"}};
    EXPECT_EQ(Run(), InstallResult::Incomplete);
    const std::string longName(300, 'a');
    EXPECT_EQ(system_->messages,
              (std::vector<std::string>{
                  "Creation of account .. failed - installation will continue",
                  "Creation of account " + longName + " failed - installation will continue"}));
    EXPECT_EQ(report_.failedSteps, (std::vector<std::string>{"Creation of account ..",
                                                             "Creation of account " + longName}));
    EXPECT_FALSE(fs::exists(Dir() + "password"));
    EXPECT_TRUE(fs::exists(Dir() + "spool/ann/password"));
}

TEST_F(InstallationTest, DeletedAccountsGoUnlessTheyHoldMailAndTheAnswerIsNo) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        WriteText(Dir() + "spool/withmail/password", "a\r\n");
        WriteText(Dir() + "spool/withmail/20260101000000001.eml", "mail");
        WriteText(Dir() + "spool/nomail/password", "b\r\n");
        system_ = std::make_unique<CRecordingSetupSystem>();
        system_->answers[Question::DeleteAccountWithMail] = answer;
        Run();
        EXPECT_EQ(fs::exists(Dir() + "spool/withmail"), !answer);
        EXPECT_FALSE(fs::exists(Dir() + "spool/nomail"));
        EXPECT_TRUE(fs::exists(Dir() + "spool/ann"));
        const std::string question =
            "ask User withmail is marked for deletion but there are not "
            "yet collected mails - do you really want to delete the user "
            "and all mails?";
        EXPECT_EQ(std::count(system_->events.begin(), system_->events.end(), question), 1);
    }
}

TEST_F(InstallationTest, ScriptsFollowTheSendingChoices) {
    const struct {
        bool viaRelay;
        const char* relayHost;
        bool atTimes;
        std::string sendmailLast;
        bool hookRunsSendmail;
    } cases[] = {
        {false, "", false, Dir() + "sendle -mx '*.eml'", true},
        {true, "smtp.provider.example", true, Dir() + "sendle smtp.provider.example '*.eml'",
         false},
        {true, "evil; rm -rf /", false, Dir() + "sendle 'evil; rm -rf /' '*.eml'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relayHost);
        choices_.viaRelay = c.viaRelay;
        choices_.relayHost = c.relayHost;
        choices_.atSpecificTimes = c.atTimes;
        Run();
        EXPECT_EQ(ReadText(Dir() + "sendmail.cmd"),
                  "#!/bin/sh\ncd " + Dir() + "outgoing/\n" + c.sendmailLast + "\n");
        const std::string hook =
            "#!/bin/sh\n"
            "# Mit dieser Batchdatei kann man bei eintreffen einer neuen\n"
            "# Mail automatisch deren weiteren Versand durchführen.\n";
        EXPECT_EQ(ReadText(Dir() + "outgoing/newmail.cmd"),
                  c.hookRunsSendmail ? hook + Dir() + "sendmail.cmd\n" : hook);
        EXPECT_EQ(ModeOf(Dir() + "sendmail.cmd"), 0755u);
        EXPECT_EQ(ModeOf(Dir() + "outgoing/newmail.cmd"), 0755u);
    }
}

TEST_F(InstallationTest, ScheduledRunsReplaceTheCronFileWithTheTimesChosenNow) {
    choices_.atSpecificTimes = true;
    choices_.schedulingEnabled = true;
    choices_.times = {"07:05", "19:30"};
    Run();
    const std::string header =
        "# Quorvane MailServer: scheduled runs of sendmail.cmd, written anew by setup\n"
        "MAILCONFIGDIR=" +
        Dir() + "\n";
    EXPECT_EQ(system_->scheduleText, header + "5 7 * * * root " + Dir() + "sendmail.cmd\n" +
                                         "30 19 * * * root " + Dir() + "sendmail.cmd\n");
    EXPECT_NE(std::find(system_->events.begin(), system_->events.end(),
                        "status Creating Scheduler-Entries"),
              system_->events.end());

    // Back to sending at once: no run is left behind.
    choices_.atSpecificTimes = false;
    Run();
    EXPECT_EQ(system_->scheduleText, header);
}

TEST_F(InstallationTest, ReconfigurationInPlaceRestartsTheStoppedServices) {
    for (const char* name : {"Hollin", "Sortwell", "Pellar", "Logmere"}) {
        system_->services.AddUnit(name, UnitState::Running);
    }
    for (const std::string& name : kProgramFiles) WriteText(Dir() + name, name);
    choices_.newInstallation = false;

    EXPECT_EQ(RunInstallation(*system_, choices_, ReadExistingConfig(Dir(), Dir()), Dir()).result,
              InstallResult::Done);

    std::vector<std::string> services;
    for (const std::string& event : system_->events) {
        if (event.rfind("stop ", 0) == 0 || event.rfind("start ", 0) == 0) {
            services.push_back(event);
        }
    }
    EXPECT_EQ(services, (std::vector<std::string>{"stop Sortwell", "stop Hollin", "stop Pellar",
                                                  "stop Logmere", "start Sortwell", "start Hollin",
                                                  "start Pellar", "start Logmere"}));
    EXPECT_EQ(system_->messages.back(), kTextRestarted);
    EXPECT_FALSE(fs::exists(Dir() + "doc"));  // the manual is not copied onto itself
}

TEST_F(InstallationTest, EachFailureAbortsOrGoesOnWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(InstallationTest&)> arrange;
        InstallResult result;
        std::string message;
        bool configWritten;
        const char* failedStep;  // the first one
    };
    const Case cases[] = {
        {"stop fails",
         [](InstallationTest& t) {
             t.system_->services.AddUnit("Hollin", UnitState::Running);
             t.system_->services.stopPendingQueries = 1000000;
         },
         InstallResult::Aborted, "Service Hollin could not be stopped - aborting installation",
         false, "Stopping service Hollin"},
        {"program missing", [](InstallationTest& t) { fs::remove(t.Src() + "pellar"); },
         InstallResult::Aborted, "File pellar could not be copied - aborting installation", false,
         "Copying pellar"},
        {"manual missing", [](InstallationTest& t) { fs::remove(t.Src() + "Ostrell.pdf"); },
         InstallResult::Incomplete,
         "File Ostrell.pdf could not be copied - installation will continue.", true,
         "Copying Ostrell.pdf"},
        {"not installed on reconfiguration",
         [](InstallationTest& t) {
             t.choices_.newInstallation = false;
             for (const char* name : {"Sortwell", "Hollin", "Pellar"}) {
                 t.system_->services.AddUnit(name, UnitState::Stopped);
             }
         },
         InstallResult::Aborted, "Service Logmere could not be started - aborting installation",
         true, "Starting service Logmere"},
        {"reboot fails", [](InstallationTest& t) { t.system_->rebootWorks = false; },
         InstallResult::Incomplete, "Rebooting of system failed. Please reboot now manually!", true,
         "Rebooting of system"},
        {"service manager unreachable",
         [](InstallationTest& t) { t.system_->services.available = false; },
         InstallResult::Incomplete, "systemd is not running (0x26)", true,
         "Installing service Hollin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir install;
        choices_.directory = install.Dir();
        choices_.newInstallation = true;
        system_ = std::make_unique<CRecordingSetupSystem>();
        c.arrange(*this);
        snapshot_ = ReadExistingConfig(install.Dir(), Src());
        const InstallReport report = RunInstallation(*system_, choices_, snapshot_, Src());
        EXPECT_EQ(report.result, c.result);
        ASSERT_FALSE(report.failedSteps.empty());
        EXPECT_EQ(report.failedSteps.front(), c.failedStep);
        ASSERT_FALSE(system_->messages.empty());
        EXPECT_EQ(system_->messages.front(), c.message);
        EXPECT_EQ(fs::exists(install.Dir() + "hollin.cfg"), c.configWritten);
        WriteText(Src() + "pellar", "pellar");
        WriteText(Src() + "Ostrell.pdf", "%PDF");
    }
}

TEST_F(InstallationTest, NoRebootWhenTheAnswerIsNo) {
    system_->answers[Question::Reboot] = false;
    EXPECT_EQ(Run(), InstallResult::Done);
    EXPECT_EQ(std::count(system_->events.begin(), system_->events.end(), "reboot"), 0);
}

}  // namespace
}  // namespace qv::setup
