// The system manager on systemd: unit files in the unit directory, commands through systemctl.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"
#include "service/ServiceManager.h"
#include "text/Format.h"
#include "text/PathText.h"

namespace qv {

namespace {

constexpr const char* kDefaultUnitDir = "/etc/systemd/system";
constexpr const char* kDefaultSystemctl = "systemctl";

std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// A value for a unit file line, quoted and with systemd's specifier "%" doubled.
std::string UnitQuote(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

// What each service may do beyond the common sandbox: the capabilities it keeps and the
// directories of the default layout it writes besides the configuration directory (which
// also holds the mail directories when the setup installed the suite). Sortwell has no
// capability but runs the new-mail hooks, which start Sendle: the network stays open to it
// and the whole spool tree is writable.
struct ServiceSandbox {
    std::string_view name;
    std::string_view capabilities;
    std::string_view writablePaths;  // blank-separated
};

constexpr ServiceSandbox kSandboxes[] = {
    {"Hollin", "CAP_NET_BIND_SERVICE", "/var/spool/quorvane/queue"},
    {"Sortwell", "", "/var/spool/quorvane"},
    {"Pellar", "CAP_NET_BIND_SERVICE", "/var/spool/quorvane/spool"},
    {"Logmere", "CAP_NET_BIND_SERVICE", "/var/log/quorvane"},
};

ServiceSandbox SandboxOf(const std::string& name) {
    for (const ServiceSandbox& sandbox : kSandboxes) {
        if (sandbox.name == name) return sandbox;
    }
    return {name, "", ""};
}

// Options every service gets: a read-only system, no devices, no new privileges, no kernel
// tunables or modules, and the system calls of an ordinary service.
constexpr const char* kCommonSandbox =
    "PrivateTmp=yes\nPrivateDevices=yes\nNoNewPrivileges=yes\nProtectSystem=strict\n"
    "ProtectKernelTunables=yes\nProtectKernelModules=yes\nProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\nProtectClock=yes\nProtectHostname=yes\nProtectProc=invisible\n"
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\nRestrictNamespaces=yes\n"
    "RestrictRealtime=yes\nRestrictSUIDSGID=yes\nLockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\nSystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\nSystemCallErrorNumber=EPERM\nUMask=0027\n";

// A configuration directory below the home directories stays reachable: the homes are then
// read-only instead of hidden, and ReadWritePaths opens the directory again.
bool BelowHomes(const std::string& path) {
    for (const std::string_view home : {"/home", "/root", "/run/user"}) {
        if (path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/')) {
            return true;
        }
    }
    return false;
}

std::string SandboxText(const UnitSpec& spec) {
    const ServiceSandbox sandbox = SandboxOf(spec.name);
    std::string text = kCommonSandbox;
    text += BelowHomes(spec.configDir) ? "ProtectHome=read-only\n" : "ProtectHome=yes\n";
    // "-": a directory that does not exist is left out instead of failing the start.
    std::string writable;
    if (!spec.configDir.empty()) writable += " " + UnitQuote("-" + spec.configDir);
    std::string_view paths = sandbox.writablePaths;
    while (!paths.empty()) {
        const std::size_t end = std::min(paths.find(' '), paths.size());
        writable += " -" + std::string(paths.substr(0, end));
        paths.remove_prefix(std::min(end + 1, paths.size()));
    }
    if (!writable.empty()) text += "ReadWritePaths=" + writable.substr(1) + "\n";
    text += "CapabilityBoundingSet=" + std::string(sandbox.capabilities) + "\n";
    return text;
}

}  // namespace

std::string UnitFileText(const UnitSpec& spec) {
    const std::string program = FileNameOf(spec.programPath);
    std::string text = "[Unit]\nDescription=" + spec.displayName +
                       "\nDocumentation=man:" + program +
                       "(8)\nAfter=network.target\n\n[Service]\nType=notify\n";
    if (!spec.configDir.empty()) {
        text += "Environment=" + UnitQuote("MAILCONFIGDIR=" + spec.configDir) + "\n";
    }
    text += "ExecStart=" + UnitQuote(spec.programPath) + "\n";
    // A service that ends with an error (a port it cannot bind, a crash) is started again.
    text += "Restart=on-failure\nRestartSec=5s\n";
    text += SandboxText(spec);
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

namespace {

// Writes a new file (never replacing one) and flushes it to disk.
bool WriteNewFile(const std::string& path, const std::string& text, SystemError& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = LastSystemError();
        return false;
    }
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    if (!written) error = LastSystemError();
    ::close(fd);
    if (!written) ::unlink(path.c_str());
    return written;
}

class CSystemdManager : public ISystemManager {
  public:
    bool Open(SystemError& error) override {
        if (std::getenv(kUnitDirVariable) == nullptr && ::sd_booted() <= 0) {
            error = {ENOSYS, "systemd is not running"};
            return false;
        }
        struct stat info {};
        if (::stat(unitDir_.c_str(), &info) != 0) {
            error = LastSystemError();
            return false;
        }
        return true;
    }

    bool Exists(const std::string& name, SystemError& error) override {
        struct stat info {};
        if (::stat(UnitPath(name).c_str(), &info) == 0) return true;
        error = LastSystemError();
        return false;
    }

    bool Install(const UnitSpec& spec, SystemError& error) override {
        const std::string path = UnitPath(spec.name);
        if (!WriteNewFile(path, UnitFileText(spec), error)) return false;
        if (!Systemctl({"daemon-reload"}, error) ||
            (spec.automaticStart && !Systemctl({"enable", UnitName(spec.name)}, error))) {
            ::unlink(path.c_str());
            return false;
        }
        return true;
    }

    bool Remove(const std::string& name, SystemError& error) override {
        if (!Exists(name, error)) return false;
        SystemError ignored;
        Systemctl({"disable", UnitName(name)}, ignored);  // a unit that was never enabled
        if (::unlink(UnitPath(name).c_str()) != 0) {
            error = LastSystemError();
            return false;
        }
        return Systemctl({"daemon-reload"}, error);
    }

    bool Start(const std::string& name, SystemError& error) override {
        return Systemctl({"start", "--no-block", UnitName(name)}, error);
    }

    bool Stop(const std::string& name, SystemError& error) override {
        return Systemctl({"stop", "--no-block", UnitName(name)}, error);
    }

    UnitState Query(const std::string& name) override {
        std::string output;
        SystemError ignored;
        Run({"is-active", UnitName(name)}, output, ignored);  // non-zero unless active
        const std::string state = output.substr(0, output.find('\n'));
        if (state == "active" || state == "reloading") return UnitState::Running;
        if (state == "activating") return UnitState::StartPending;
        if (state == "deactivating") return UnitState::StopPending;
        return UnitState::Stopped;
    }

  private:
    static std::string UnitName(const std::string& name) { return name + ".service"; }
    std::string UnitPath(const std::string& name) const {
        return JoinPath(unitDir_, UnitName(name));
    }

    bool Systemctl(const std::vector<std::string>& args, SystemError& error) {
        std::string output;
        return Run(args, output, error);
    }

    // Runs systemctl with the arguments, collecting its output; true when it exits with 0.
    bool Run(const std::vector<std::string>& args, std::string& output, SystemError& error) {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            error = LastSystemError();
            return false;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(systemctl_.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        const int spawnError =
            ::posix_spawnp(&child, systemctl_.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        if (spawnError != 0) {
            ::close(pipeEnds[0]);
            error = {spawnError, std::strerror(spawnError)};
            return false;
        }
        char block[512];
        ssize_t count;
        while ((count = ::read(pipeEnds[0], block, sizeof block)) > 0) {
            output.append(block, static_cast<std::size_t>(count));
        }
        ::close(pipeEnds[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::string firstLine = output.substr(0, output.find('\n'));
        error = {code, firstLine.empty() ? "systemctl " + args.front() + " failed" : firstLine};
        return false;
    }

    std::string unitDir_ = FromEnvironment(kUnitDirVariable, kDefaultUnitDir);
    std::string systemctl_ = FromEnvironment(kSystemctlVariable, kDefaultSystemctl);
};

}  // namespace

std::string SystemError::Format() const {
    if (text.empty()) return "";
    return qv::Format("%s (0x%x)", text, static_cast<unsigned>(code));
}

SystemError LastSystemError() {
    const int code = errno;
    return {code, std::strerror(code)};
}

std::unique_ptr<ISystemManager> MakeSystemdManager() {
    return std::make_unique<CSystemdManager>();
}

}  // namespace qv
