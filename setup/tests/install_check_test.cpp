// The installation check's configuration hop on a small installation in a temporary
// directory, one damage at a time; a PID file naming another program; the hop lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "CheckHops.h"
#include "TestDir.h"

namespace qv::setup {
namespace {

using test::CTempDir;
using test::WriteText;

class InstallCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string d = dir_.Dir();
        const std::string dirs = "QueueDir:\t" + d + "queue\r\nSpoolDir:\t" + d + "spool\r\n";
        WriteText(d + "hollin.cfg", "# comment\r\n\r\nPort:\t\t2525\r\n" + dirs);
        WriteText(d + "pellar.cfg", "#Interface:\t192.168.0.1\r\nSpoolDir:\t" + d + "spool\r\n");
        WriteText(d + "sortwell.cfg",
                  dirs + "OutgoingDir:\t" + d + "outgoing\r\nErrorDir:\t" + d + "error\r\n");
        WriteText(d + "logmere.cfg", "*.*:\t" + d + "syslog/all.txt\r\nPort:\t5514\r\n");
        WriteText(d + "domains", "# MDA Domain Database\r\nexample.test\r\n");
        for (const char* sub : {"queue", "outgoing", "error", "syslog"})
            mkdir((d + sub).c_str(), 0755);
        WriteText(d + "spool/admin/password", "secret\r\n");
        chmod((d + "spool/admin/password").c_str(), 0600);
        context_.dir = d;
    }

    HopResult Configuration() { return CheckConfiguration(context_); }

    CTempDir dir_;
    CheckContext context_;
};

TEST_F(InstallCheckTest, ConfigurationHopFindsEachDamage) {
    const HopResult sound = Configuration();
    EXPECT_EQ(HopOutcome::Ok, sound.outcome) << sound.cause;
    EXPECT_EQ("files 5, accounts 1, directories 7", sound.figure);
    EXPECT_EQ("127.0.0.1:2525", context_.smtp.Text());
    EXPECT_EQ("127.0.0.1:110", context_.pop3.Text());

    const std::string d = dir_.Dir();
    struct Case {
        const char* damage;
        std::function<void()> apply;
        std::string cause;
        bool configured;
    };
    const Case cases[] = {
        {"unknown key", [&] { WriteText(d + "pellar.cfg", "Prot:\t110\r\n"); },
         "pellar.cfg line 1 has the unknown key Prot", true},
        {"line without a colon", [&] { WriteText(d + "sortwell.cfg", "QueueDir /x\r\n"); },
         "sortwell.cfg line 1 \"QueueDir /x\" is not a \"Key: value\" line", true},
        {"missing directory", [&] { rmdir((d + "error").c_str()); },
         "ErrorDir " + d + "error of sortwell.cfg is not a directory", true},
        {"world-writable account", [&] { chmod((d + "spool/admin").c_str(), 0777); },
         "the account directory " + d + "spool/admin is world-writable", true},
        {"password readable by others", [&] { chmod((d + "spool/admin/password").c_str(), 0644); },
         "admin's password file " + d + "spool/admin/password can be read by others (mode 0644)",
         true},
        {"password without owner read", [&] { chmod((d + "spool/admin/password").c_str(), 0200); },
         "admin's password file " + d + "spool/admin/password cannot be read", true},
        {"world-readable TLS key",
         [&] {
             WriteText(d + "hollin.key", "key");
             chmod((d + "hollin.key").c_str(), 0644);
             WriteText(d + "hollin.cfg",
                       test::ReadText(d + "hollin.cfg") + "TlsKey:\thollin.key\r\n");
         },
         "TlsKey of hollin.cfg " + d + "hollin.key can be read by others (mode 0644)", true},
        {"no domain", [&] { WriteText(d + "domains", "# MDA Domain Database\r\n"); },
         "the domains file names no domain", true},
        {"missing hollin.cfg", [&] { unlink((d + "hollin.cfg").c_str()); },
         "hollin.cfg is missing or unreadable", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        SetUp();  // a sound installation in the fixture's directory again
        c.apply();
        context_ = CheckContext{};
        context_.dir = d;
        const HopResult result = Configuration();
        EXPECT_EQ(HopOutcome::Failed, result.outcome);
        EXPECT_EQ(c.cause, result.cause);
        EXPECT_FALSE(result.fix.empty());
        EXPECT_EQ(c.configured, context_.configured);
        chmod((d + "spool/admin").c_str(), 0755);
    }
}

TEST_F(InstallCheckTest, PidFileOfAnotherProgramIsNoRunningService) {
    ASSERT_EQ(HopOutcome::Ok, Configuration().outcome);
    // This test program's own process id: alive, but not Hollin.
    WriteText(dir_.Dir() + "Hollin.pid", std::to_string(getpid()));
    const HopResult result = CheckServices(context_);
    EXPECT_EQ(HopOutcome::Failed, result.outcome);
    EXPECT_EQ("Hollin is not running (Hollin.pid names process " + std::to_string(getpid()) +
                  ", which is gone)",
              result.cause);
    EXPECT_EQ("start it with \"systemctl start Hollin\"", result.fix);
}

TEST(InstallCheckConnect, GivesUpWhenThePeerDoesNotAnswer) {
    // A listener whose queue is full lets further connection attempts hang unanswered.
    CSyncSocket listener;
    ASSERT_TRUE(listener.CreateAndBind(0, SOCK_STREAM, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(0));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(0, getsockname(listener.Handle(), reinterpret_cast<sockaddr*>(&address), &length));
    const int port = ntohs(address.sin_port);
    CSyncSocket queued;
    ASSERT_TRUE(queued.Create(SOCK_STREAM));
    ASSERT_TRUE(ConnectWithin(queued, "127.0.0.1", port, std::chrono::seconds(1)));

    CSyncSocket late;
    ASSERT_TRUE(late.Create(SOCK_STREAM));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConnectWithin(late, "127.0.0.1", port, std::chrono::seconds(1)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(InstallCheckLines, OneLinePerOutcome) {
    EXPECT_EQ("2. services: ok (4 of 4 running, 2 of 2 ports answering)",
              FormatHopLine(HopOk(Hop::Services, "4 of 4 running, 2 of 2 ports answering")));
    EXPECT_EQ("6. outgoing: FAILED (relay:25) - cannot connect: check it.",
              FormatHopLine(HopFailed(Hop::Outgoing, "relay:25", "cannot connect", "check it")));
    EXPECT_EQ("5. POP3 out: skipped (no password)",
              FormatHopLine(HopSkipped(Hop::Pop3Out, "no password")));
    CheckReport report;
    report.hops = {HopOk(Hop::Configuration, ""), HopSkipped(Hop::Services, "")};
    EXPECT_EQ("Check passed: no hop failed.", FormatVerdict(report));
    report.hops.push_back(HopFailed(Hop::SmtpIn, "", "", ""));
    EXPECT_EQ("Check failed: 1 of 7 hops failed.", FormatVerdict(report));
}

}  // namespace
}  // namespace qv::setup
