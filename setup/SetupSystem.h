// ISetupSystem: everything the setup asks of the machine and of the person running it, so
// that the installation can run against a recording fake in tests.
#pragma once

#include <chrono>
#include <string>

#include "service/ServiceManager.h"

namespace qv::setup {

// Environment overrides of the real implementation, so that a test or a demo installs into
// a temporary directory without touching the machine (the unit directory and systemctl are
// overridden by the service manager's own variables).
inline constexpr const char* kCronFileVariable = "QV_CRON_FILE";  // default /etc/cron.d/quorvane
inline constexpr const char* kEnvironmentFileVariable =
    "QV_ENVIRONMENT_FILE";  // default /etc/environment

// The Yes/No questions, so that a batch run or a test can answer each by its meaning.
enum class Question {
    ConfigureExisting,
    CreateDirectory,
    InsertLocalRelay,
    DeleteAccountWithMail,
    Reboot,
    AbortInstallation,
};

// What the file system holding a directory is good for.
enum class DriveKind {
    Missing,  // no file system could be found
    Fixed,    // keeps data across a reboot and can be written
    Network,  // NFS, SMB/CIFS, sshfs and the like
    Other,    // memory-backed or read-only (tmpfs, ramfs, iso9660, squashfs, ro mounts)
};

class ISetupSystem {
  public:
    virtual ~ISetupSystem() = default;

    // The service manager (systemd units); "Schedule" is the cron service there.
    virtual ISystemManager& Services() = 0;

    // Effective user id 0.
    virtual bool IsAdministrator() = 0;

    // The kind of the file system that holds the path's nearest existing ancestor.
    virtual DriveKind QueryDriveKind(const std::string& path) = 0;

    // Records NAME=value in the machine environment (an empty value removes it) and in the
    // setup's own environment.
    virtual bool SetMachineEnvironment(const std::string& name, const std::string& value,
                                       SystemError& error) = 0;

    // Replaces the cron file with this text (see CScheduleFile).
    virtual bool WriteScheduleFile(const std::string& text, SystemError& error) = 0;

    virtual bool RebootSystem(SystemError& error) = 0;

    // The clock and the sleep of the service waits, so that tests need not wait.
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;

    // The person running the setup: message boxes, Yes/No questions and the status window.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool Ask(Question question, const std::string& text) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void HideStatus() = 0;
};

}  // namespace qv::setup
