// The machine side of ISetupSystem on Linux: systemd, cron file, /etc/environment, reboot,
// mount table, real clock. The person's side (messages, questions, status) is left to the
// front end: the wizard's windows or the batch mode's console.
#pragma once

#include <memory>

#include "SetupSystem.h"

namespace qv::setup {

class CLinuxSetupSystem : public ISetupSystem {
  public:
    CLinuxSetupSystem();

    ISystemManager& Services() override { return *services_; }
    bool IsAdministrator() override;
    DriveKind QueryDriveKind(const std::string& path) override;
    bool SetMachineEnvironment(const std::string& name, const std::string& value,
                               SystemError& error) override;
    bool WriteScheduleFile(const std::string& text, SystemError& error) override;
    bool RebootSystem(SystemError& error) override;
    std::chrono::steady_clock::time_point Now() override;
    void Sleep(std::chrono::milliseconds duration) override;

  private:
    std::unique_ptr<ISystemManager> services_;
};

// The environment file's text with NAME=value set (replacing every earlier NAME= line) or,
// for an empty value, removed; other lines stay as they are.
std::string SetEnvironmentLine(const std::string& text, const std::string& name,
                               const std::string& value);

}  // namespace qv::setup
