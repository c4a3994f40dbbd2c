// The recording fake of the setup's system interface.
#include "RecordingSetupSystem.h"

namespace qv::setup {

// Each call is recorded before the base fake handles it, so a call that the base fails still shows
// in events.
bool CEventSystemManager::Install(const UnitSpec& spec, SystemError& error) {
    events_.push_back("install " + spec.name);
    return CRecordingSystemManager::Install(spec, error);
}

bool CEventSystemManager::Remove(const std::string& name, SystemError& error) {
    events_.push_back("remove " + name);
    return CRecordingSystemManager::Remove(name, error);
}

bool CEventSystemManager::Start(const std::string& name, SystemError& error) {
    events_.push_back("start " + name);
    return CRecordingSystemManager::Start(name, error);
}

bool CEventSystemManager::Stop(const std::string& name, SystemError& error) {
    events_.push_back("stop " + name);
    return CRecordingSystemManager::Stop(name, error);
}

void CEventSystemManager::AddUnit(const std::string& name, UnitState state) {
    // The unit uses its name as display name, "/opt/<name>" as executable and no configuration
    // directory.
    units.push_back({UnitSpec{name, name, "/opt/" + name, "", true}, state});
}

DriveKind CRecordingSetupSystem::QueryDriveKind(const std::string&) {
    // Every path gets the one configured kind.
    return driveKind;
}

bool CRecordingSetupSystem::SetMachineEnvironment(const std::string& name, const std::string& value,
                                                  SystemError&) {
    // Never fails; an empty value, which removes the variable, shows as "environment NAME=".
    events.push_back("environment " + name + "=" + value);
    return true;
}

bool CRecordingSetupSystem::WriteScheduleFile(const std::string& text, SystemError&) {
    events.emplace_back("schedule");
    scheduleText = text;
    return true;
}

bool CRecordingSetupSystem::RebootSystem(SystemError& error) {
    events.emplace_back("reboot");
    // The attempt is recorded even when it is refused.
    if (!rebootWorks) error = {1, "reboot refused"};
    return rebootWorks;
}

void CRecordingSetupSystem::Sleep(std::chrono::milliseconds duration) {
    // The only place the fake clock moves, so a wait loop ends only after enough sleeps.
    now += duration;
    slept += duration;
}

void CRecordingSetupSystem::ShowMessage(const std::string& text) {
    events.push_back("message " + text);
    messages.push_back(text);
}

bool CRecordingSetupSystem::Ask(Question question, const std::string& text) {
    events.push_back("ask " + text);
    const auto answer = answers.find(question);
    // The question is recorded whatever the answer; one missing from answers gets Yes.
    return answer == answers.end() || answer->second;
}

void CRecordingSetupSystem::ShowStatus(const std::string& text) {
    events.push_back("status " + text);
}

}  // namespace qv::setup
