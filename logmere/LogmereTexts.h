// Every log text and name of Logmere, the suite's syslog collector, in one place.
#pragma once

namespace qv::logmere {

inline constexpr const char* kServiceName = "Logmere";
inline constexpr const char* kDisplayName = "Quorvane SYSLOG Server";
inline constexpr const char* kProgramName = "logmere";
inline constexpr const char* kConfigFile = "logmere.cfg";

inline constexpr const char* kLogNoTarget = "no '*.*' log file in logmere.cfg";
inline constexpr const char* kLogNoSocket = "could not setup socket";
inline constexpr const char* kLogWriteFailed = "could not write to log file ";  // + path

}  // namespace qv::logmere
