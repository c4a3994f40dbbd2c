// Service command line: usage text, -install and -uninstall through the system manager.
#include "service/ServiceFrame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "service/ServiceCommands.h"

namespace qv {
namespace {

const ServiceIdentity kHollin{"Hollin", "Quorvane SMTP Server", "hollin", 37};

// What a console action printed.
std::string Printed(const std::function<void(std::FILE*)>& action) {
    char* text = nullptr;
    size_t size = 0;
    // open_memstream hands back a malloc'd buffer whose pointer and size are only settled once the
    // stream is closed, so the string is built after the fclose below. Taking the size as well
    // keeps any NUL bytes the action printed.
    std::FILE* out = ::open_memstream(&text, &size);
    action(out);
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream's buffer
    return printed;
}

TEST(ServiceCommands, UsageShowsBannerAndProgramName) {
    const ServiceIdentity sortwell{"Sortwell", "Quorvane Mail Delivery Agent", "sortwell", 45};
    // The banner is a newline, the display name with a version, then a rule of dashes as wide as
    // the identity's fourth field (45 here). Each option line starts with the third field,
    // "sortwell".
    EXPECT_EQ("\nQuorvane Mail Delivery Agent Version 2.10.3332.1\n" + std::string(45, '-') +
                  "\n\n"
                  "sortwell -install          to install the service\n"
                  "sortwell -uninstall        to remove the service\n"
                  "sortwell -debug <params>   to run as a console app for debugging\n"
                  "sortwell -?                to get this information\n",
              Printed([&](std::FILE* out) { PrintUsage(sortwell, out); }));
}

TEST(ServiceCommands, InstallRegistersTheRunningProgram) {
    CRecordingSystemManager manager;
    ::setenv("MAILCONFIGDIR", "/srv/mail", 1);
    // InstallService reports on the stream it is given. The first install of a name succeeds and
    // the recording manager keeps one unit.
    EXPECT_EQ("Quorvane SMTP Server installed.\n",
              Printed([&](std::FILE* out) { InstallService(kHollin, manager, out); }));
    ASSERT_EQ(1u, manager.units.size());
    const UnitSpec& spec = manager.units[0].spec;
    EXPECT_EQ("Hollin", spec.name);
    EXPECT_EQ("Quorvane SMTP Server", spec.displayName);
    // The configuration directory is taken from MAILCONFIGDIR as it is set when InstallService
    // runs.
    EXPECT_EQ("/srv/mail", spec.configDir);
    // The program path is the resolved path of the running test binary, so install registers
    // whatever executable calls it rather than a fixed path.
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), spec.programPath);
    EXPECT_FALSE(spec.automaticStart);  // started on demand

    // Installing the same name again fails in the create step. The message joins the step name,
    // the system error text and its code in hex.
    EXPECT_EQ("CreateService failed - File exists (0x11)\n",
              Printed([&](std::FILE* out) { InstallService(kHollin, manager, out); }));
    // With the manager unavailable, the failure moves to the earlier step of opening the manager,
    // with a different error code.
    manager.available = false;
    EXPECT_EQ("OpenSCManager failed - systemd is not running (0x26)\n",
              Printed([&](std::FILE* out) { InstallService(kHollin, manager, out); }));
}

TEST(ServiceCommands, UninstallStopsARunningServiceThenRemovesIt) {
    // pendingQueries is how many state queries still report the stop as pending; stopOutcome is
    // the state reported after them.
    struct Case {
        const char* name;
        bool installed;
        UnitState state;
        int pendingQueries;
        UnitState outcome;
        std::string printed;
    };
    // Each state query made while stopping prints one dot. In "running", two pending queries plus
    // the one that sees Stopped give three dots. In "does not stop", one pending query plus the
    // one that still sees Running give two dots and the failure line. A unit that is already
    // stopped is removed without a stopping line.
    const std::vector<Case> cases{
        {"not installed", false, UnitState::Stopped, 0, UnitState::Stopped,
         "OpenService failed - No such file or directory (0x2)\n"},
        {"stopped", true, UnitState::Stopped, 0, UnitState::Stopped,
         "Quorvane SMTP Server removed.\n"},
        {"running", true, UnitState::Running, 2, UnitState::Stopped,
         "Stopping Quorvane SMTP Server...\nQuorvane SMTP Server stopped.\n"
         "Quorvane SMTP Server removed.\n"},
        {"does not stop", true, UnitState::Running, 1, UnitState::Running,
         "Stopping Quorvane SMTP Server..\nQuorvane SMTP Server failed to stop.\n"
         "Quorvane SMTP Server removed.\n"},
    };
    for (const Case& c : cases) {
        CRecordingSystemManager manager;
        // The unit is registered under the identity's name with the rest of its spec left empty;
        // uninstall finds it by that name.
        if (c.installed) manager.units.push_back({UnitSpec{"Hollin", "", "", "", false}, c.state});
        manager.stopPendingQueries = c.pendingQueries;
        manager.stopOutcome = c.outcome;
        EXPECT_EQ(c.printed, Printed([&](std::FILE* out) {
                      // The last argument is a duration; keeping it at 1 ms keeps the cases with
                      // pending stop queries quick.
                      UninstallService(kHollin, manager, out, std::chrono::milliseconds(1));
                  }))
            << c.name;
        // Every case ends with no units, including when the stop failed; removal still follows a
        // failed stop.
        EXPECT_TRUE(manager.units.empty()) << c.name;
    }
}

// A service that records what the frame asks of it, and the PID file as its hooks see it.
class CRecordingService : public CService {
  public:
    // starts is what Start returns, which chooses between the full run and the start-fails path.
    explicit CRecordingService(bool starts) : starts_(starts) {}
    const ServiceIdentity& Identity() const override { return identity_; }

    // Hook calls and, through the test's log capture, log lines are appended to this one vector,
    // so their relative order can be compared.
    std::vector<std::string> steps;

  private:
    bool Start() override {
        // Recording the configured Key value shows that the frame loaded the configuration file
        // before calling Start. The suffix shows whether the PID file already exists at that
        // moment.
        steps.push_back("start " + Config().GetString("Key") + PidFileState());
        return starts_;
    }
    void Run() override { steps.push_back("run" + PidFileState()); }
    void Stop() override { steps.push_back("stop"); }
    std::string PidFileState() const {
        // The PID file is looked for as Frame.pid in the directory named by the config-directory
        // variable that the test sets.
        return std::filesystem::exists(std::string(std::getenv(kConfigDirVariable)) + "/Frame.pid")
                   ? " (pid file)"
                   : "";
    }

    // The fifth field names the configuration file that the test writes into the config directory.
    ServiceIdentity identity_{"Frame", "Quorvane Frame", "frame", kBannerWidth, "frame.cfg"};
    bool starts_;
};

// The start and stop sequence around the service's hooks: log lines in order, the
// configuration read before Start, the PID file held from Start to the end of Run.
TEST(ServiceFrame, RunsTheStartAndStopSequenceAroundTheHooks) {
    struct Case {
        const char* name;
        bool configured;
        bool starts;
        std::vector<std::string> steps;
    };
    // When Start fails, the launched line and Run are skipped, but the shutdown lines and Stop
    // still follow. Without a configuration file, an error entry takes the place of Start.
    const std::vector<Case> cases{
        {"runs",
         true,
         true,
         {"I Quorvane Frame launching...", "start v (pid file)",
          "I Quorvane Frame launched and fully operational", "run (pid file)",
          "I Quorvane Frame shutting down...", "stop", "I Quorvane Frame shut down"}},
        {"start fails",
         true,
         false,
         {"I Quorvane Frame launching...", "start v (pid file)",
          "I Quorvane Frame shutting down...", "stop", "I Quorvane Frame shut down"}},
        {"no configuration",
         false,
         true,
         {"I Quorvane Frame launching...", "E could not load configuration",
          "I Quorvane Frame shutting down...", "stop", "I Quorvane Frame shut down"}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        // "Key: v" is what Start reads back and records as "start v".
        if (c.configured) dir.Write("frame.cfg", "Key: v\n");
        ::setenv(kConfigDirVariable, dir.Path().c_str(), 1);
        CRecordingService service(c.starts);
        ServiceLog().SetCapture([&](LogLevel level, const std::string& message) {
            service.steps.push_back((level == LogLevel::Error ? "E " : "I ") + message);
        });
        // Both body calls are made in this order in every case, and together they produce the
        // whole expected sequence.
        service.RunServiceBody(0, nullptr);
        service.StopServiceBody();
        // The capture refers to this iteration's service, so it is cleared before that service
        // goes out of scope.
        ServiceLog().SetCapture(nullptr);
        ::unsetenv(kConfigDirVariable);
        EXPECT_EQ(c.steps, service.steps) << c.name;
        // No case leaves the PID file behind, whether or not Start succeeded.
        EXPECT_FALSE(std::filesystem::exists(dir / "Frame.pid")) << c.name;
    }
}

// A unit directory and a recording systemctl script in a temporary directory.
class SystemdFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir / "units");
        // The fake systemctl appends each argument list to "calls". It answers is-active with
        // "inactive" and exit status 3, and exits with status 1 when its first argument is "fail";
        // every other call succeeds.
        script = dir.Write("systemctl", "#!/bin/sh\necho \"$*\" >> \"" + (dir / "calls") +
                                            "\"\n"
                                            "case \"$1\" in is-active) echo inactive; exit 3;; "
                                            "fail) exit 1;; esac\n");
        ::chmod(script.c_str(), 0755);
        ::setenv(kUnitDirVariable, (dir / "units").c_str(), 1);
        ::setenv(kSystemctlVariable, script.c_str(), 1);
    }
    // Both variables are unset so later tests do not reach this fixture's directory after it is
    // gone.
    void TearDown() override {
        ::unsetenv(kUnitDirVariable);
        ::unsetenv(kSystemctlVariable);
    }

    test::TempDir dir;
    std::string script;
};

// The unit lines that differ from service to service; the rest is checked by systemd itself
// (dist/tests).
TEST(UnitFile, QuotesPathsAndConfinesEachService) {
    struct Case {
        UnitSpec spec;
        std::vector<std::string> lines;
    };
    // Percent signs in paths are doubled ("/srv/100%" becomes "/srv/100%%"), and paths are quoted,
    // which matters for "/opt/q v/pellar" with its space. Config-directory entries in
    // ReadWritePaths carry a leading dash. The ProtectHome level, the extra writable directory and
    // the capability set differ per service.
    const Case cases[] = {
        {{"Pellar", "Quorvane POP3 Server", "/opt/q v/pellar", "/srv/100%", false},
         {"Description=Quorvane POP3 Server", "Documentation=man:pellar(8)",
          "Environment=\"MAILCONFIGDIR=/srv/100%%\"", "ExecStart=\"/opt/q v/pellar\"",
          "Restart=on-failure", "ProtectHome=yes",
          "ReadWritePaths=\"-/srv/100%%\" -/var/spool/quorvane/spool",
          "CapabilityBoundingSet=CAP_NET_BIND_SERVICE"}},
        {{"Sortwell", "d", "/usr/sbin/sortwell", "/home/mail/", false},
         {"ProtectHome=read-only", "ReadWritePaths=\"-/home/mail/\" -/var/spool/quorvane",
          "CapabilityBoundingSet="}},
        {{"Logmere", "d", "/usr/sbin/logmere", "/homestead", false},
         {"ProtectHome=yes", "ReadWritePaths=\"-/homestead\" -/var/log/quorvane"}},
        {{"Other", "d", "/usr/bin/other", "", false}, {"CapabilityBoundingSet="}},
    };
    for (const Case& c : cases) {
        const std::string text = UnitFileText(c.spec);
        for (const std::string& line : c.lines) {
            // Each expected line must appear whole, with a newline on both sides, so a longer line
            // that merely contains it does not count.
            EXPECT_NE(std::string::npos, text.find("\n" + line + "\n")) << line << "\n" << text;
        }
        // The Environment line appears exactly when a config directory is given.
        EXPECT_EQ(c.spec.configDir.empty(), text.find("MAILCONFIGDIR") == std::string::npos);
        // Of these cases only Other, with an empty config directory and no extra directory, has no
        // ReadWritePaths line.
        EXPECT_EQ(c.spec.name == "Other", text.find("ReadWritePaths") == std::string::npos);
    }
}

TEST_F(SystemdFixture, UnitFilesAreWrittenAndRemovedThroughSystemctl) {
    auto manager = MakeSystemdManager();
    SystemError error;
    ASSERT_TRUE(manager->Open(error));
    const UnitSpec spec{"Pellar", "Quorvane POP3 Server", "/opt/q v/pellar", "/srv/100%", true};
    ASSERT_TRUE(manager->Install(spec, error)) << error.Format();
    // The unit file is written byte for byte as UnitFileText(spec), as <name>.service in the unit
    // directory.
    EXPECT_EQ(UnitFileText(spec), test::TempDir::Read(dir / "units/Pellar.service"));
    EXPECT_FALSE(manager->Install(spec, error));  // never replaces a unit
    // Query goes through is-active; the fake's "inactive" answer comes back as Stopped.
    EXPECT_EQ(UnitState::Stopped, manager->Query("Pellar"));
    EXPECT_TRUE(manager->Stop("Pellar", error));
    EXPECT_TRUE(manager->Remove("Pellar", error));
    EXPECT_FALSE(std::filesystem::exists(dir / "units/Pellar.service"));
    // The second removal fails with ENOENT without running systemctl: the recorded calls end with
    // the first removal's reload.
    EXPECT_FALSE(manager->Remove("Pellar", error));
    EXPECT_EQ(ENOENT, error.code);
    // Install reloads and then enables; Stop asks systemctl not to block; Remove disables before
    // reloading again.
    EXPECT_EQ(
        "daemon-reload\nenable Pellar.service\nis-active Pellar.service\n"
        "stop --no-block Pellar.service\ndisable Pellar.service\ndaemon-reload\n",
        test::TempDir::Read(dir / "calls"));
}

TEST_F(SystemdFixture, AFailedReloadTakesTheNewUnitBack) {
    test::TempDir other;
    const std::string failing =
        other.Write("systemctl", "#!/bin/sh\necho \"reload refused\"\nexit 1\n");
    ::chmod(failing.c_str(), 0755);
    ::setenv(kSystemctlVariable, failing.c_str(), 1);
    // The manager is made after the variable points at the failing script. Install is called on it
    // without Open.
    auto manager = MakeSystemdManager();
    SystemError error;
    EXPECT_FALSE(manager->Install(UnitSpec{"Hollin", "d", "/p", "", false}, error));
    // The error text is the script's output and its exit status 1 in hex.
    EXPECT_EQ("reload refused (0x1)", error.Format());
    // A refused reload leaves no unit file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "units/Hollin.service"));
}

}  // namespace
}  // namespace qv
