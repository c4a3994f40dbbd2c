// The recording fake of the system manager (being written).
#include "ServiceManager.h"

namespace qv {

// The stored text is returned unchanged, with no error number added.
std::string SystemError::Format() const {
    return text;
}
SystemError LastSystemError() {
    return {};
}
// Success follows the `available` member alone, so a caller can make opening this manager fail by
// clearing it. The SystemError argument is not written.
bool CRecordingSystemManager::Open(SystemError&) {
    return available;
}
bool CRecordingSystemManager::Exists(const std::string&, SystemError&) {
    return false;
}
bool CRecordingSystemManager::Install(const UnitSpec&, SystemError&) {
    return false;
}
bool CRecordingSystemManager::Remove(const std::string&, SystemError&) {
    return false;
}
bool CRecordingSystemManager::Start(const std::string&, SystemError&) {
    return false;
}
bool CRecordingSystemManager::Stop(const std::string&, SystemError&) {
    return false;
}
UnitState CRecordingSystemManager::Query(const std::string&) {
    return UnitState::Stopped;
}

}  // namespace qv
