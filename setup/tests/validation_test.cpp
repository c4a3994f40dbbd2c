// The page checks shared by the wizard and the batch mode, the summary, and the mount table.
#include "Validation.h"

#include <gtest/gtest.h>

#include "MountTable.h"
#include "RecordingSetupSystem.h"
#include "SetupTexts.h"
#include "TestDir.h"

namespace qv::setup {
namespace {

using test::CTempDir;

TEST(Validation, AddressCheck) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},  {" 255.255.255.255 ", true},
        {"0.0.0.0", true},    {"1a.2.3.4", true},  // only digits and dots count
        {"256.0.0.1", false}, {"1.2.3", false},
        {"1.2.3.4.5", false}, {"1..3.4", false},
        {"", false},          {"99999999999.1.1.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidAddress(c.text), c.valid) << c.text;
}

// Texts that did not come through the wizard's filtered fields: every character counts.
TEST(Validation, AddressAndNameTextsAsTheFieldsCouldHoldThem) {
    const struct {
        const char* text;
        bool address;
        bool name;
    } cases[] = {
        {"127.0.0.1", true, true},
        {" 10.0.0.1 ", true, false},
        {"1a.2b.3c.4d", false, true},
        {"127.0.0.1/8", false, false},
        {"10.0.0.0x", false, true},
        {"256.1.1.1", false, true},
        {"example-1.test", false, true},
        {"Bad Domain!", false, false},
        {"a/b", false, false},
        {"Example.test", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAddressText(c.text), c.address) << c.text;
        EXPECT_EQ(IsNameText(c.text), c.name) << c.text;
    }
}

TEST(Validation, RelayRangesFromConfigurationKeepOnlyValidRanges) {
    EXPECT_EQ(RelayRangesFromConfig(" 127.0.0.1/255.255.255.255, \"10.0.0.0/255.0.0.0\",/1.1.1.1,"
                                    "1.2.3.4,300.1.1.1/0.0.0.0,"),
              (std::vector<std::string>{"127.0.0.1/255.255.255.255", "10.0.0.0/255.0.0.0"}));
}

TEST(Validation, ScheduleEntriesAndTimeFields) {
    EXPECT_EQ(ScheduleEntry("7", "5"), "07:05");
    EXPECT_EQ(ScheduleEntry("7", ""), "07:0");
    EXPECT_EQ(ScheduleEntry("23", "59"), "23:59");
    EXPECT_EQ(ScheduleMilliseconds("07:05"), 7 * 3600000L + 5 * 60000L);
    EXPECT_EQ(ScheduleMilliseconds("07:0"), 7 * 3600000L);
    EXPECT_TRUE(IsValidTimeField(" ", 24));
    EXPECT_TRUE(IsValidTimeField("23", 24));
    EXPECT_FALSE(IsValidTimeField("24", 24));
    EXPECT_TRUE(IsValidTimeField("59", 60));
    EXPECT_FALSE(IsValidTimeField("6a", 60));
}

TEST(Validation, SummaryListsTheChoicesButNoAccounts) {
    InstallChoices choices;
    choices.directory = "/opt/qv/";
    choices.listenAddress = "All available IPs";
    choices.relayRanges = {"127.0.0.1/255.255.255.255"};
    choices.domains = {"example.org", "example.net"};
    choices.accounts = {{"admin", "secret"}};
    EXPECT_EQ(BuildSummary(choices),
              (std::vector<std::string>{
                  "Installation Directory: /opt/qv/", "IP to listen for: All available IPs",
                  "IP-Address-Ranges for Relaying:", "     127.0.0.1/255.255.255.255",
                  "Domains to be served:", "     example.org", "     example.net",
                  "Send outgoing mails directly to the destination server (requires MX lookup)",
                  "Exchange mails immediately."}));
    choices.relayRanges.clear();
    choices.domains.clear();
    choices.viaRelay = true;
    choices.relayHost = "relay.example";
    choices.atSpecificTimes = true;
    choices.times = {"07:05"};
    EXPECT_EQ(BuildSummary(choices),
              (std::vector<std::string>{
                  "Installation Directory: /opt/qv/", "IP to listen for: All available IPs",
                  "Send outgoing mails to my provider's mail relay server: relay.example",
                  "Exchange mails only at specific times:", "     07:05"}));
    choices.atSpecificTimes = false;
    choices.tls = {TlsSource::SelfSigned, "/opt/qv/tls/server.crt", "/opt/qv/tls/server.key",
                   "mail.example", true};
    EXPECT_EQ(BuildSummary(choices),
              (std::vector<std::string>{
                  "Installation Directory: /opt/qv/", "IP to listen for: All available IPs",
                  "Send outgoing mails to my provider's mail relay server: relay.example",
                  "Exchange mails immediately.",
                  "A self-signed certificate for mail.example will be generated.",
                  "TLS certificate: /opt/qv/tls/server.crt", "TLS key: /opt/qv/tls/server.key",
                  "TLS ports: 465 (SMTP), 995 (POP3)"}));
}

TEST(Validation, InstallDirectoryChecksShowTheirMessages) {
    const struct {
        const char* text;
        DriveKind kind;
        const char* message;
    } cases[] = {
        {"relative/dir", DriveKind::Fixed, kTextInvalidDirectory},
        {"/", DriveKind::Fixed, kTextInvalidDirectory},
        {"/opt/q\nv", DriveKind::Fixed, kTextInvalidDirectory},
        {"/mnt/share", DriveKind::Network, kTextNetworkDrive},
        {"/run/x", DriveKind::Other, kTextFixedDrivesOnly},
        {"/gone", DriveKind::Missing, kTextNoSuchDrive},
    };
    for (const auto& c : cases) {
        CRecordingSetupSystem system;
        system.driveKind = c.kind;
        EXPECT_EQ(ValidateInstallDirectory(system, c.text), std::nullopt) << c.text;
        EXPECT_EQ(system.messages, std::vector<std::string>{c.message}) << c.text;
    }
}

TEST(Validation, AMissingDirectoryIsCreatedOnlyAfterYes) {
    CTempDir temp;
    const std::string wanted = temp.Dir() + "new/sub";
    CRecordingSetupSystem system;
    system.answers[Question::CreateDirectory] = false;
    EXPECT_EQ(ValidateInstallDirectory(system, wanted), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(wanted));

    system.answers[Question::CreateDirectory] = true;
    EXPECT_EQ(ValidateInstallDirectory(system, "  " + wanted + " "), wanted + "/");
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    EXPECT_EQ(system.events.back(), std::string("ask ") + kTextCreateDirectory);
    EXPECT_TRUE(system.messages.empty());
}

TEST(Validation, AFileWhereTheDirectoryWouldBeIsNamedAndNothingIsAsked) {
    CTempDir temp;
    const std::string file = temp.Dir() + "file";
    test::WriteText(file, "x");
    for (const std::string& text : {file, file + "/", file + "/sub"}) {
        CRecordingSetupSystem system;
        EXPECT_EQ(ValidateInstallDirectory(system, text), std::nullopt) << text;
        EXPECT_EQ(system.events, std::vector<std::string>{"message " + file +
                                                          " is not a directory. Please specify "
                                                          "a valid directory!"})
            << text;
    }
}

TEST(Validation, CheckingADirectoryCreatesNothing) {
    CTempDir temp;
    const std::string wanted = temp.Dir() + "new";
    CRecordingSetupSystem system;
    EXPECT_EQ(CheckInstallDirectory(system, wanted), wanted + "/");
    EXPECT_FALSE(std::filesystem::exists(wanted));
    EXPECT_TRUE(system.events.empty());
}

TEST(MountTable, TheLongestMountPointDecides) {
    const std::string mountInfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /mnt/nfs rw - nfs4 server:/export rw,vers=4.2\n"
        "31 22 0:41 / /mnt/ssh rw - fuse.sshfs me@host: rw\n"
        "32 22 0:42 / /tmp rw,nosuid - tmpfs tmpfs rw\n"
        "33 22 7:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "34 22 8:2 / /data ro,relatime - ext4 /dev/sdb1 rw\n"
        "35 22 8:3 / /my\\040disk rw - xfs /dev/sdc1 rw\n";
    const struct {
        const char* path;
        DriveKind kind;
    } cases[] = {
        {"/opt/qv", DriveKind::Fixed},       {"/mnt/nfs/mail", DriveKind::Network},
        {"/mnt/ssh", DriveKind::Network},    {"/tmp/x", DriveKind::Other},
        {"/media/cd", DriveKind::Other},     {"/data/mail", DriveKind::Other},
        {"/my disk/mail", DriveKind::Fixed}, {"/mnt/nfsother", DriveKind::Fixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DriveKindFromMountInfo(mountInfo, c.path), c.kind) << c.path;
    }
    EXPECT_EQ(DriveKindFromMountInfo("", "/opt"), DriveKind::Missing);
}

}  // namespace
}  // namespace qv::setup
