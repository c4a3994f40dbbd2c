// The Linux implementation of the machine-facing setup operations.
#include "LinuxSetupSystem.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "MountTable.h"
#include "SetupFiles.h"

namespace qv::setup {

namespace {

constexpr const char* kDefaultCronFile = "/etc/cron.d/quorvane";
constexpr const char* kDefaultEnvironmentFile = "/etc/environment";
constexpr const char* kDefaultSystemctl = "systemctl";

// An unset or empty variable gives the fallback, so each of the three paths above can be
// redirected through its variable and otherwise uses the default.
std::string FromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Runs a program with arguments and waits for it; true when it exits with 0.
bool RunProgram(std::vector<std::string> args, SystemError& error) {
    // argv points into the strings of args, which is taken by value and lives until the child is
    // waited for; the final null ends the list as posix_spawnp requires.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp looks argv[0] up on PATH and returns its error number instead of setting errno;
    // the child gets this process's environment.
    const int spawnError = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawnError != 0) {
        error = {spawnError, std::strerror(spawnError)};
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // A normal exit reports its nonzero code and a signal reports 128 plus its number, so a kill
    // by signal 9 gives 137; the text names the first and last argument, as in "systemctl reboot
    // failed".
    error = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
             args.front() + " " + args.back() + " failed"};
    return false;
}

}  // namespace

CLinuxSetupSystem::CLinuxSetupSystem() : services_(MakeSystemdManager()) {}

bool CLinuxSetupSystem::IsAdministrator() {
    return ::geteuid() == 0;
}

DriveKind CLinuxSetupSystem::QueryDriveKind(const std::string& path) {
    // The installation directory may not exist yet, so the mount of its nearest existing ancestor
    // decides; no such ancestor or an unreadable mount table gives Missing.
    const std::string existing = NearestExistingDirectory(path);
    std::string mountInfo;
    if (existing.empty() || !ReadWholeFile("/proc/self/mountinfo", mountInfo)) {
        return DriveKind::Missing;
    }
    return DriveKindFromMountInfo(mountInfo, existing);
}

std::string SetEnvironmentLine(const std::string& text, const std::string& name,
                               const std::string& value) {
    std::string result;
    std::size_t start = 0;
    // Each line is taken with its newline; one starting with NAME= is dropped, any other is kept
    // and gets a newline if it was an unterminated last line, so "A=1\nB=2" with B and 3 yields
    // "A=1\nB=3\n".
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        if (line.rfind(name + "=", 0) != 0) {
            result += line;
            if (line.back() != '\n') result += '\n';
        }
        start = end;
    }
    if (!value.empty()) result += name + "=" + value + "\n";
    return result;
}

bool CLinuxSetupSystem::SetMachineEnvironment(const std::string& name, const std::string& value,
                                              SystemError& error) {
    const std::string path = FromEnvironment(kEnvironmentFileVariable, kDefaultEnvironmentFile);
    std::string text;
    ReadWholeFile(path, text);  // a missing file is written new
    if (!WriteFileAtomically(path, SetEnvironmentLine(text, name, value), 0644, error)) {
        return false;
    }
    // Only once the file is written is the variable set or, for an empty value, removed in this
    // process too, so programs it starts afterwards see the new value.
    const int result =
        value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    if (result == 0) return true;
    error = LastSystemError();
    return false;
}

bool CLinuxSetupSystem::WriteScheduleFile(const std::string& text, SystemError& error) {
    return WriteFileAtomically(FromEnvironment(kCronFileVariable, kDefaultCronFile), text, 0644,
                               error);
}

bool CLinuxSetupSystem::RebootSystem(SystemError& error) {
    return RunProgram({FromEnvironment(kSystemctlVariable, kDefaultSystemctl), "reboot"}, error);
}

std::chrono::steady_clock::time_point CLinuxSetupSystem::Now() {
    return std::chrono::steady_clock::now();
}

void CLinuxSetupSystem::Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace qv::setup
