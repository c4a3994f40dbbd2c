// Every log text and name of Logmere, the suite's syslog collector, in one place.
#pragma once

namespace logmere {

inline constexpr const char* kServiceName = "Logmere";
inline constexpr const char* kDisplayName = "Quorvane SYSLOG Server";
inline constexpr const char* kProgramName = "logmere";
inline constexpr const char* kConfigFile = "logmere.cfg";

inline constexpr const char* kTextLaunching = "Quorvane SYSLOG Server launching...";
inline constexpr const char* kTextLaunched =
    "Quorvane SYSLOG Server launched and fully operational";
inline constexpr const char* kTextShuttingDown = "Quorvane SYSLOG Server shutting down...";
inline constexpr const char* kTextShutDown = "Quorvane SYSLOG Server shut down";
inline constexpr const char* kTextNoConfig = "could not load configuration";
inline constexpr const char* kTextNoTarget = "no '*.*' log file in logmere.cfg";
inline constexpr const char* kTextNoSocket = "could not setup socket";
inline constexpr const char* kTextWriteFailed = "could not write to log file ";  // + path

}  // namespace logmere
