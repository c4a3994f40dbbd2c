// The six configuration files byte for byte, the normalised lines they are read back with,
// and the snapshot of an existing installation.
#include <gtest/gtest.h>

#include "ConfigTemplates.h"
#include "TestDir.h"
#include "accounts/Scramble.h"

namespace qv::setup {
namespace {

using test::CTempDir;
using test::WriteText;

// The star banner line that opens each .cfg template, both above and below its product line.
const std::string kStars =
    "# ******************************************************************************\r\n";

// Looks up a generated file by name; a missing name fails the test and returns an empty string, so
// the comparison that follows fails too instead of crashing.
std::string FileText(const std::vector<ConfigFileText>& files, const std::string& name) {
    for (const ConfigFileText& file : files) {
        if (file.name == name) return file.text;
    }
    ADD_FAILURE() << "no file " << name;
    return "";
}

// Choices of a fresh install with no existing configuration. Listen index 0 writes no Interface
// line, as the byte comparison below shows with "#Interface:" still commented out.
InstallChoices NewInstallation() {
    InstallChoices choices;
    choices.directory = "/opt/qv/";
    choices.listenIndex = 0;
    choices.listenAddress = "All available IPs";
    choices.relayRanges = {"127.0.0.1/255.255.255.255"};
    choices.domains = {"example.org", "mail.example.org"};
    return choices;
}

// Pins the order of the six files and every byte, CRLF line ends included. Paths under "/opt/qv/"
// are written without a final slash, e.g. "QueueDir:\t/opt/qv/queue".
TEST(BuildConfigFiles, NewInstallationMatchesTheTemplatesByteForByte) {
    const std::vector<ConfigFileText> files = BuildConfigFiles(NewInstallation(), {});

    std::vector<std::string> names;
    for (const ConfigFileText& file : files) names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"domains", "sortwell.cfg", "pellar.cfg",
                                               "hollin.cfg", "logmere.cfg", "resolv.conf"}));

    EXPECT_EQ(FileText(files, "domains"),
              "# MDA Domain Database\r\nexample.org\r\nmail.example.org\r\n");
    EXPECT_EQ(FileText(files, "sortwell.cfg"),
              kStars + "# Quorvane Mail Delivery Agent 2.1 for Windows NT\r\n" + kStars +
                  "\r\n# directory for incoming mail\r\nQueueDir:\t/opt/qv/queue\r\n\r\n"
                  "# directories for local accounts\r\nSpoolDir:\t/opt/qv/spool\r\n"
                  "OutgoingDir:\t/opt/qv/outgoing\r\nErrorDir:\t/opt/qv/error\r\n");
    EXPECT_EQ(FileText(files, "pellar.cfg"),
              kStars + "# Quorvane POP3 Server 2.1 for Windows NT \r\n" + kStars +
                  "\r\n# IP-adresse and TCP-port on which the server should listen\r\n"
                  "#Interface:\t192.168.0.1\r\nPort:\t\t110\r\n\r\n"
                  "# number of positions in the listen queue and maximum parallel server "
                  "threads\r\nBacklog:\t5\r\nMaxThreads:\t4\r\n\r\n"
                  "# directory with User-directories\r\nSpoolDir:\t/opt/qv/spool\r\n");
    EXPECT_EQ(FileText(files, "hollin.cfg"),
              kStars + "# Quorvane SMTP Server 2.1 for Windows NT \r\n" + kStars +
                  "\r\n# IP-adresse and TCP-port on which the server should listen\r\n"
                  "#Interface:\t192.168.0.1\r\nPort:\t\t25\r\n\r\n"
                  "# number of positions in the listen queue and maximum parallel server "
                  "threads\r\nBacklog:\t5\r\nMaxThreads:\t4\r\n\r\n"
                  "# maximum number of recipients of one mail, default is 100\r\n"
                  "# set to zero to disable limitation\r\nMaxRecipients:\t0\r\n\r\n"
                  "# directory for incoming messages\r\nQueueDir:\t/opt/qv/queue\r\n\r\n"
                  "# directories for local accounts\r\nSpoolDir:\t/opt/qv/spool\r\n\r\n"
                  "# mask the sender domain to this string\r\n#MaskDomain:\tlocalhost\r\n\r\n"
                  "# SPAM-SUPRESSION-FUNCTIONS\r\n\r\n"
                  "# specify if sender should by checked for existenz (=1) or not (=0)\r\n"
                  "CheckSender:\t0\r\n\r\n"
                  "# specify which IP-ranges are allowed to access the server or relay\r\n"
                  "# via the server. seperate start-IP and netmask with a \"/\" and seperate\r\n"
                  "# different IP-range-entries with a \",\"\r\n"
                  "AllowAccess:\t0.0.0.0/0.0.0.0\r\nAllowRelay:\t127.0.0.1/255.255.255.255\r\n"
                  "\r\n# specifies the maximum mail size in kilobytes\r\n"
                  "# set to zero to disable limitation\r\nMaxSize:\t0\r\n\r\n"
                  "#Mime-Autoconvert abschalten mit =0:\r\nConvertFromQP:\t0\r\n");
    EXPECT_EQ(FileText(files, "logmere.cfg"),
              kStars + "# Quorvane SYSLOG Server 2.1 for Windows NT\r\n" + kStars +
                  "\r\n*.*:\t/opt/qv/syslog/all.txt\r\n");
    EXPECT_EQ(FileText(files, "resolv.conf"), "domain example.com\r\nnameserver 127.0.0.1\r\n");
}

// With a snapshot, logmere.cfg and resolv.conf are carried over instead of templated, and the old
// spool and queue directories replace those under choices.directory. Listen index 2 writes the
// chosen address as an active Interface line in both hollin.cfg and pellar.cfg.
TEST(BuildConfigFiles, ReconfigurationKeepsWhatTheDirectoryHeld) {
    ConfigSnapshot snapshot;
    snapshot.logmere.LoadText("# my collector\r\n*.*:\t/var/log/qv.txt\r\n\r\nuser.*: x\r\n");
    snapshot.resolv.LoadText("domain corp.test\nnameserver 10.0.0.53\nnameserver fe80::1\n");
    snapshot.spoolDir = "/srv/mail/spool/";
    snapshot.queueDir = "/srv/mail/queue/";
    InstallChoices choices = NewInstallation();
    choices.listenIndex = 2;
    choices.listenAddress = "192.0.2.7";
    choices.relayRanges = {"127.0.0.1/255.255.255.255", "192.0.2.0/255.255.255.0"};

    const std::vector<ConfigFileText> files = BuildConfigFiles(choices, snapshot);

    // The kept log file passes through normalisation: the tab after "*.*:" and the space after
    // "user.*:" are dropped, comments and blank lines stay, and LF input comes out with CRLF, as
    // resolv.conf shows.
    EXPECT_EQ(FileText(files, "logmere.cfg"),
              "# my collector\r\n*.*:/var/log/qv.txt\r\n\r\nuser.*:x\r\n");
    EXPECT_FALSE(UsesLogTemplate(snapshot));
    EXPECT_EQ(FileText(files, "resolv.conf"),
              "domain corp.test\r\nnameserver 10.0.0.53\r\nnameserver fe80::1\r\n");
    const std::string hollin = FileText(files, "hollin.cfg");
    EXPECT_NE(hollin.find("\r\nInterface:\t192.0.2.7\r\nPort:\t\t25\r\n"), std::string::npos);
    // Several relay ranges are joined with "," and no space.
    EXPECT_NE(hollin.find("\r\nAllowRelay:\t127.0.0.1/255.255.255.255,192.0.2.0/255.255.255.0\r\n"),
              std::string::npos);
    EXPECT_NE(hollin.find("\r\nQueueDir:\t/srv/mail/queue\r\n"), std::string::npos);
    EXPECT_NE(FileText(files, "pellar.cfg").find("\r\nInterface:\t192.0.2.7\r\nPort:\t\t110\r\n"),
              std::string::npos);
    // The snapshot has no outgoingDir, so OutgoingDir still falls back to the install directory,
    // while SpoolDir takes the old one.
    EXPECT_NE(FileText(files, "sortwell.cfg")
                  .find("SpoolDir:\t/srv/mail/spool\r\n"
                        "OutgoingDir:\t/opt/qv/outgoing\r\n"),
              std::string::npos);
}

// smtpPort and pop3Port in the choices replace the default 25 and 110 on the Port lines.
TEST(BuildConfigFiles, BatchPortsReplaceTheServicePorts) {
    InstallChoices choices = NewInstallation();
    choices.smtpPort = 2525;
    choices.pop3Port = 1110;
    const std::vector<ConfigFileText> files = BuildConfigFiles(choices, {});
    EXPECT_NE(FileText(files, "hollin.cfg").find("\r\nPort:\t\t2525\r\n"), std::string::npos);
    EXPECT_NE(FileText(files, "pellar.cfg").find("\r\nPort:\t\t1110\r\n"), std::string::npos);
}

// On key:value lines, Normalise strips whitespace around key and value and tabs inside the value,
// so "/a\tb/c" becomes "/ab/c". A line starting with "#" or ":" is returned unchanged, and a line
// without a colon loses only trailing whitespace. Only the first colon splits the line, and
// control characters are dropped.
TEST(ConfigLines, NormalisesKeyValueLinesOnly) {
    const struct {
        const char* line;
        const char* normalised;
    } cases[] = {
        {"  Port :\t\t110 \r", "Port:110"},
        {"QueueDir:\t/a\tb/c", "QueueDir:/ab/c"},
        {"#Interface:\t192.168.0.1", "#Interface:\t192.168.0.1"},
        {":value", ":value"},
        {"no colon here\t", "no colon here"},
        {"Key: a:b ", "Key:a:b"},
        {"\x01\x02", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConfigLines::Normalise(c.line), c.normalised) << c.line;
    }
}

// Find matches keys regardless of case and skips "#" lines. When a key occurs more than once the
// last line wins, and an absent key gives nullopt.
TEST(ConfigLines, FindIgnoresCaseAndTakesTheLastLine) {
    CConfigLines lines;
    lines.LoadText("spooldir: /a\r\n#SpoolDir: /comment\r\nSPOOLDIR:\t/b\r\nOther: x\r\n");
    EXPECT_EQ(lines.Find("SpoolDir"), "/b");
    EXPECT_EQ(lines.Find("Missing"), std::nullopt);
}

// Builds a fake installation: pellar.cfg points the spool at "mailboxes/", and sortwell.cfg sets
// QueueDir and an empty OutgoingDir. hollin.cfg and domains exist only in the source directory, so
// they are read from there.
TEST(ReadExistingConfig, ReadsDirectoriesAccountsAndEffectiveFiles) {
    CTempDir install;
    CTempDir source;
    const std::string spool = install.Dir() + "mailboxes/";
    WriteText(install.Dir() + "pellar.cfg", "SpoolDir:\t" + spool + "\r\n");
    WriteText(install.Dir() + "sortwell.cfg", "QueueDir:\t/q\r\nOutgoingDir:\r\n");
    WriteText(source.Dir() + "hollin.cfg",
              "Interface:\t10.1.1.1\r\nAllowRelay:\t1.2.3.4/255.0.0.0\r\n");
    WriteText(source.Dir() + "domains", "# list\r\n\r\nexample.org\r\n");
    // Account folders: Ann holds a scrambled password and a config naming qcrypt, bob a plain
    // first line, and carl a config but no password file. The hidden folder and the loose file
    // must not become accounts.
    WriteText(spool + "Ann/password", ScramblePassword("ann", "s3cret") + "\r\n");
    WriteText(spool + "Ann/config", "Password:\tqcrypt\r\n");
    WriteText(spool + "bob/password", "plain word\r\nsecond line\r\n");
    WriteText(spool + "carl/config", "Password:\tqcrypt\r\n");
    WriteText(spool + ".hidden/password", "x\r\n");
    WriteText(spool + "stray.eml", "not an account");

    const ConfigSnapshot snapshot = ReadExistingConfig(install.Dir(), source.Dir());

    // Directories gain a final "/", while an empty OutgoingDir stays empty like the unset
    // ErrorDir. Names are lower-cased, Ann's password is unscrambled to "s3cret", bob takes his
    // first line and carl gets an empty password.
    EXPECT_EQ(snapshot.spoolDir, spool);
    EXPECT_EQ(snapshot.queueDir, "/q/");
    EXPECT_EQ(snapshot.outgoingDir, "");
    EXPECT_EQ(snapshot.errorDir, "");
    EXPECT_EQ(snapshot.ListenAddress(), "10.1.1.1");
    EXPECT_EQ(snapshot.RelayRanges(), "1.2.3.4/255.0.0.0");
    EXPECT_EQ(snapshot.DomainList(), std::vector<std::string>{"example.org"});
    EXPECT_EQ(snapshot.accounts,
              (std::vector<Account>{{"ann", "s3cret"}, {"bob", "plain word"}, {"carl", ""}}));
}

// A hollin.cfg in the install directory wins for each key it holds, and the source copy fills the
// keys it lacks, here Interface. With no pellar.cfg the spool defaults to "spool/" under the
// install directory, where no accounts are found.
TEST(ReadExistingConfig, OwnHollinConfigWinsAndFallbackFillsItsGaps) {
    CTempDir install;
    CTempDir source;
    WriteText(install.Dir() + "hollin.cfg", "AllowRelay:\t9.9.9.9/255.255.255.255\r\n");
    WriteText(source.Dir() + "hollin.cfg",
              "Interface:\t10.1.1.1\r\nAllowRelay:\t1.1.1.1/1.1.1.1\r\n");
    const ConfigSnapshot snapshot = ReadExistingConfig(install.Dir(), source.Dir());
    EXPECT_EQ(snapshot.RelayRanges(), "9.9.9.9/255.255.255.255");
    EXPECT_EQ(snapshot.ListenAddress(), "10.1.1.1");
    EXPECT_EQ(snapshot.spoolDir, install.Dir() + "spool/");
    EXPECT_TRUE(snapshot.accounts.empty());
}

}  // namespace
}  // namespace qv::setup
