// The recording fake of ISetupSystem: it writes down every request and answers questions from
// a table, changes nothing on the machine, and its clock only moves when the setup sleeps.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SetupSystem.h"

namespace qv::setup {

// The service manager fake, whose calls also go into the setup fake's one list of events.
class CEventSystemManager : public CRecordingSystemManager {
  public:
    explicit CEventSystemManager(std::vector<std::string>& events) : events_(events) {}

    bool Install(const UnitSpec& spec, SystemError& error) override;
    bool Remove(const std::string& name, SystemError& error) override;
    bool Start(const std::string& name, SystemError& error) override;
    bool Stop(const std::string& name, SystemError& error) override;

    // Adds an installed unit in the given state.
    void AddUnit(const std::string& name, UnitState state);

  private:
    std::vector<std::string>& events_;
};

class CRecordingSetupSystem : public ISetupSystem {
  public:
    CRecordingSetupSystem() : services(events) {}

    ISystemManager& Services() override { return services; }
    bool IsAdministrator() override { return administrator; }
    DriveKind QueryDriveKind(const std::string& path) override;
    bool SetMachineEnvironment(const std::string& name, const std::string& value,
                               SystemError& error) override;
    bool WriteScheduleFile(const std::string& text, SystemError& error) override;
    bool RebootSystem(SystemError& error) override;
    std::chrono::steady_clock::time_point Now() override { return now; }
    void Sleep(std::chrono::milliseconds duration) override;
    void ShowMessage(const std::string& text) override;
    bool Ask(Question question, const std::string& text) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override {}

    // Every event in order: "status <text>", "message <text>", "ask <text>",
    // "environment NAME=value", "schedule", "reboot", and the service manager's calls
    // other than open and query ("stop Hollin", "install Hollin", ...).
    std::vector<std::string> events;
    std::vector<std::string> messages;  // the message boxes alone
    CEventSystemManager services;

    bool administrator = true;
    DriveKind driveKind = DriveKind::Fixed;
    std::map<Question, bool> answers;  // questions not listed are answered Yes
    bool rebootWorks = true;
    std::string scheduleText;  // the cron file as last written
    std::chrono::steady_clock::time_point now{};
    std::chrono::milliseconds slept{0};
};

}  // namespace qv::setup
