// The recording fake of the system manager: remembers calls, changes nothing on the machine.
#include <cerrno>
#include <cstring>

#include "service/ServiceManager.h"

namespace qv {

namespace {

// This is the error that every lookup of an unknown unit reports: ENOENT with the C library's text
// for it.
SystemError Missing() {
    return {ENOENT, std::strerror(ENOENT)};
}

}  // namespace

// Units are searched one by one by name; the pointer returned points into units and is valid only
// until the list next changes.
CRecordingSystemManager::Unit* CRecordingSystemManager::Find(const std::string& name) {
    for (Unit& unit : units) {
        if (unit.spec.name == name) return &unit;
    }
    return nullptr;
}

bool CRecordingSystemManager::Open(SystemError& error) {
    // Every method records its call before deciding the outcome, so calls also lists attempts that
    // fail.
    calls.emplace_back("open");
    if (!available) error = {ENOSYS, "systemd is not running"};
    return available;
}

bool CRecordingSystemManager::Exists(const std::string& name, SystemError& error) {
    calls.push_back("exists " + name);
    if (Find(name) != nullptr) return true;
    error = Missing();
    return false;
}

bool CRecordingSystemManager::Install(const UnitSpec& spec, SystemError& error) {
    calls.push_back("install " + spec.name);
    if (Find(spec.name) != nullptr) {
        error = {EEXIST, std::strerror(EEXIST)};
        return false;
    }
    // A newly installed unit always starts Stopped, whatever its spec says.
    units.push_back({spec, UnitState::Stopped});
    return true;
}

bool CRecordingSystemManager::Remove(const std::string& name, SystemError& error) {
    calls.push_back("remove " + name);
    Unit* unit = Find(name);
    if (unit == nullptr) {
        error = Missing();
        return false;
    }
    // The index is recovered from the pointer's distance to units.data().
    units.erase(units.begin() + (unit - units.data()));
    return true;
}

bool CRecordingSystemManager::Start(const std::string& name, SystemError& error) {
    calls.push_back("start " + name);
    Unit* unit = Find(name);
    if (unit == nullptr) {
        error = Missing();
        return false;
    }
    unit->state = UnitState::Running;
    return true;
}

bool CRecordingSystemManager::Stop(const std::string& name, SystemError& error) {
    calls.push_back("stop " + name);
    Unit* unit = Find(name);
    if (unit == nullptr) {
        error = Missing();
        return false;
    }
    // Stop only marks the unit as pending; later Query calls decide when it ends in stopOutcome.
    unit->state = UnitState::StopPending;
    return true;
}

UnitState CRecordingSystemManager::Query(const std::string& name) {
    calls.push_back("query " + name);
    Unit* unit = Find(name);
    // An unknown unit reads as Stopped, with no error.
    if (unit == nullptr) return UnitState::Stopped;
    // Each Query of a pending unit first uses up one of stopPendingQueries: with 2 left, two
    // queries return StopPending and the third switches the unit to stopOutcome and returns it.
    if (unit->state == UnitState::StopPending) {
        if (stopPendingQueries > 0) {
            --stopPendingQueries;
        } else {
            unit->state = stopOutcome;
        }
    }
    return unit->state;
}

}  // namespace qv
