// The batch mode's answers: defaults from the existing configuration, the wizard's checks
// with their messages, and a whole run into a temporary directory against the fake.
#include <gtest/gtest.h>

#include <filesystem>

#include "BatchMode.h"
#include "RecordingSetupSystem.h"
#include "SetupTexts.h"
#include "TestDir.h"
#include "config/ConfigFile.h"
#include "text/Format.h"

namespace qv::setup {
namespace {

using test::CTempDir;
using test::ReadText;

// Parses answer-file text into a CConfigFile, so each case can be written as one string literal of
// "Key: value" lines separated by "\n".
CConfigFile Answers(const std::string& text) {
    CConfigFile answers;
    answers.LoadFromText(text);
    return answers;
}

// Checks both sources of a choice: a key in the answers wins, and a missing key falls back to the
// snapshot of the existing configuration.
TEST(BatchMode, AnswersBecomeChoicesWithTheWizardsDefaults) {
    ConfigSnapshot snapshot;
    snapshot.hollin.LoadText("Interface:\t10.0.0.5\r\nAllowRelay:\t10.0.0.0/255.0.0.0\r\n");
    snapshot.domains.LoadText("# MDA Domain Database\r\nold.example\r\n");
    snapshot.accounts = {{"bob", "bobpw"}};
    CRecordingSetupSystem system;

    // Worked example of the expectations below: the repeated AllowRelay range comes out once, and
    // domain and account names are lower-cased. "Ann" takes Password.Ann while bob keeps his
    // snapshot password, and "admin" with an empty password is appended last. SendAt "7:5" becomes
    // "07:05" but "7:" only "07:0".
    const auto fromFile = ChoicesFromAnswers(
        system,
        Answers("Interface: 127.0.0.1\nAllowRelay: 127.0.0.1/255.255.255.255, 127.0.0.1/"
                "255.255.255.255\nDomains: Example.ORG, example.net\nAccounts: Ann, bob\n"
                "Password.Ann: s3cret\nRelay: smtp.example\nSendAt: 7:5, 7:\nSmtpPort: 2525\n"),
        "/opt/qv/", snapshot);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->listenIndex, 1);
    EXPECT_EQ(fromFile->listenAddress, "127.0.0.1");
    EXPECT_EQ(fromFile->relayRanges, std::vector<std::string>{"127.0.0.1/255.255.255.255"});
    EXPECT_EQ(fromFile->domains, (std::vector<std::string>{"example.org", "example.net"}));
    EXPECT_EQ(fromFile->accounts,
              (std::vector<Account>{{"ann", "s3cret"}, {"bob", "bobpw"}, {"admin", ""}}));
    // A Relay answer turns viaRelay on and a SendAt answer turns atSpecificTimes on; the snapshot
    // run below, with neither key, leaves both false.
    EXPECT_TRUE(fromFile->viaRelay);
    EXPECT_EQ(fromFile->relayHost, "smtp.example");
    EXPECT_EQ(fromFile->times, (std::vector<std::string>{"07:05", "07:0"}));
    EXPECT_TRUE(fromFile->atSpecificTimes);
    EXPECT_EQ(fromFile->smtpPort, 2525);
    // Pop3Port was not answered, so the default 110 is expected, while SmtpPort takes the answer
    // 2525.
    EXPECT_EQ(fromFile->pop3Port, 110);

    // An empty answer file takes everything from the snapshot: the tab-separated hollin lines, and
    // the domains file without its "#" line.
    const auto fromSnapshot = ChoicesFromAnswers(system, Answers(""), "/opt/qv/", snapshot);
    ASSERT_TRUE(fromSnapshot);
    EXPECT_EQ(fromSnapshot->listenAddress, "10.0.0.5");
    EXPECT_EQ(fromSnapshot->relayRanges, std::vector<std::string>{"10.0.0.0/255.0.0.0"});
    EXPECT_EQ(fromSnapshot->domains, std::vector<std::string>{"old.example"});
    EXPECT_EQ(fromSnapshot->accounts, (std::vector<Account>{{"bob", "bobpw"}, {"admin", ""}}));
    EXPECT_FALSE(fromSnapshot->viaRelay);
    EXPECT_FALSE(fromSnapshot->atSpecificTimes);
    // Valid answers raise no message at all.
    EXPECT_TRUE(system.messages.empty());
}

// Each invalid answer must make ChoicesFromAnswers fail and record exactly one message, which
// names the key and the offending value where the message is formatted.
TEST(BatchMode, AFailedCheckShowsItsMessage) {
    const struct {
        const char* answers;
        const char* message;
    } cases[] = {
        {"Interface: 300.1.1.1", kTextInvalidAddress},
        {"Interface: 1a.2b.3c.4d", kTextInvalidAddress},
        {"Interface: 127.0.0.1/8", kTextInvalidAddress},
        {"AllowRelay: 127.0.0.1", "AllowRelay: 127.0.0.1 is not an address/netmask range"},
        {"AllowRelay: 10.0.0.0x/255.0.0.0",
         "AllowRelay: 10.0.0.0x/255.0.0.0 is not an address/netmask range"},
        {"Domains: ok.test, Bad Domain!, a/b", "Domains: Bad Domain! is not a valid domain name"},
        {"Domains: a/b", "Domains: a/b is not a valid domain name"},
        {"SmtpPort: 25abc", "SmtpPort: must be a port number between 1 and 65535"},
        {"SmtpPort: -25", "SmtpPort: must be a port number between 1 and 65535"},
        {"Password.bob: x", "Password.bob: there is no account of this name"},
        {"Accounts: ann\nPassword.Ann: a\nPassword.ann: b",
         "Password.ann: the password of this account is given twice"},
        {"Accounts: ../etc", "Accounts: ../etc is not a valid account name"},
        {"Accounts: a b", "Accounts: a b is not a valid account name"},
        {"SendAt: 24:00", kTextHourRange},
        {"SendAt: 7:60", kTextMinuteRange},
        {"Pop3Port: 70000", "Pop3Port: must be a port number between 1 and 65535"},
    };
    // A fresh recording system per case keeps the messages of one case out of the next. The
    // Domains case shows that only the first bad entry is reported, and Password.Ann with
    // Password.ann counts as the same account given twice.
    for (const auto& c : cases) {
        CRecordingSetupSystem system;
        EXPECT_FALSE(ChoicesFromAnswers(system, Answers(c.answers), "/opt/qv/", {})) << c.answers;
        EXPECT_EQ(system.messages, std::vector<std::string>{c.message}) << c.answers;
    }
    // With AllowRelay empty and the InsertLocalRelay question answered no, the answers are
    // refused.
    CRecordingSetupSystem system;
    system.answers[Question::InsertLocalRelay] = false;
    EXPECT_FALSE(ChoicesFromAnswers(system, Answers("AllowRelay:"), "/opt/qv/", {}));
}

// Without DkimSelector the selector and domain stay empty. With a selector, the domain defaults to
// the first of Domains, and a DkimDomain answer is lower-cased and checked like any domain. A
// DkimDomain without a selector, or a selector with no domain to fall back on, is refused.
TEST(BatchMode, DkimIsAskedForWithASelectorForTheFirstDomainByDefault) {
    const struct {
        const char* answers;
        const char* selector;
        const char* domain;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"Domains: a.test, b.test", "", "", nullptr},
        {"Domains: a.test, b.test\nDkimSelector: mail2026", "mail2026", "a.test", nullptr},
        {"Domains: a.test\nDkimSelector: s1\nDkimDomain: Sub.B.test", "s1", "sub.b.test", nullptr},
        {"DkimSelector: s1\nDkimDomain: b.test", "s1", "b.test", nullptr},
        {"Domains: a.test\nDkimDomain: a.test", "", "", kTextBatchDkimNoSelector},
        {"Domains: a.test\nDkimSelector: a/b", "", "", "DkimSelector: a/b is not a valid selector"},
        {"Domains: a.test\nDkimSelector: s1\nDkimDomain: a b", "", "",
         "DkimDomain: a b is not a valid domain name"},
        {"DkimSelector: s1", "", "", kTextBatchDkimNoDomain},
    };
    // Each case expects either refusal with exactly one message, or acceptance with the given
    // selector and domain.
    for (const auto& c : cases) {
        CRecordingSetupSystem system;
        const auto choices = ChoicesFromAnswers(system, Answers(c.answers), "/opt/qv/", {});
        if (c.message != nullptr) {
            EXPECT_FALSE(choices) << c.answers;
            EXPECT_EQ(system.messages, std::vector<std::string>{c.message}) << c.answers;
            continue;
        }
        ASSERT_TRUE(choices) << c.answers;
        EXPECT_EQ(choices->dkimSelector, c.selector) << c.answers;
        EXPECT_EQ(choices->dkimDomain, c.domain) << c.answers;
    }
}

// Three whole runs: one without administrator rights, one without a Directory answer, and one with
// both, which gets as far as installing and then fails while copying.
TEST(BatchMode, RunRefusesWithoutRootOrDirectoryAndInstallsOtherwise) {
    CTempDir install;
    {
        CRecordingSetupSystem system;
        system.administrator = false;
        EXPECT_EQ(RunBatchWith(system, Answers("Directory: " + install.Dir()), ""), 1);
        EXPECT_EQ(system.messages, std::vector<std::string>{kTextNeedsAdministrator});
    }
    {
        CRecordingSetupSystem system;
        EXPECT_EQ(RunBatchWith(system, Answers("Domains: x"), ""), 1);
        EXPECT_EQ(system.messages, std::vector<std::string>{kTextBatchNoDirectory});
    }
    {
        // The programs are missing beside the test program: the copy step aborts the run.
        CRecordingSetupSystem system;
        EXPECT_EQ(RunBatchWith(system, Answers("Directory: " + install.Dir()), ""), 1);
        // Only the last message is compared, so any messages recorded before the abort are left
        // unchecked.
        EXPECT_EQ(system.messages.back(), Format(kTextBatchAborted, "Copying aliases"));
    }
}

// Every answer is validated before the disk is touched. An unknown key, including a misspelt or
// lower-case one, ends the run, and the "new/" directory under the temporary parent must still not
// exist.
TEST(BatchMode, NothingIsCreatedUntilEveryAnswerPassed) {
    CTempDir parent;
    const std::string directory = parent.Dir() + "new/";
    const struct {
        std::string answers;
        std::string message;
    } cases[] = {
        {"Acounts: admin", "Acounts: unknown key in the answer file"},
        {"Domain: example.test", "Domain: unknown key in the answer file"},
        {"directory: /opt/qv", "directory: unknown key in the answer file"},
        {"Domains: Bad Domain!", "Domains: Bad Domain! is not a valid domain name"},
        {"SmtpPort: 25abc", "SmtpPort: must be a port number between 1 and 65535"},
    };
    // Directory is valid in every case, so the failure comes from the appended answer alone.
    for (const auto& c : cases) {
        CRecordingSetupSystem system;
        EXPECT_EQ(RunBatchWith(system, Answers("Directory: " + directory + "\n" + c.answers), ""),
                  1)
            << c.answers;
        EXPECT_EQ(system.messages, std::vector<std::string>{c.message}) << c.answers;
        EXPECT_FALSE(std::filesystem::exists(directory)) << c.answers;
    }
}

}  // namespace
}  // namespace qv::setup
