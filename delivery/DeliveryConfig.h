// The keys of "sortwell.cfg" and of an account's "config" that the delivery agent reads,
// with their defaults. Values are looked up when needed, never cached.
#pragma once

#include <string>

#include "config/ConfigFile.h"

namespace qv::sortwell {

inline constexpr const char* kServiceName = "Sortwell";
inline constexpr const char* kDisplayName = "Quorvane Mail Delivery Agent";
inline constexpr const char* kProgramName = "sortwell";
inline constexpr int kBannerDashes = 45;

inline constexpr const char* kConfigFileName = "sortwell.cfg";
inline constexpr const char* kDomainsFileName = "domains";
inline constexpr const char* kAliasesFileName = "aliases";
inline constexpr const char* kAccountConfigName = "config";

inline constexpr const char* kKeyQueueDir = "QueueDir";
inline constexpr const char* kKeySpoolDir = "SpoolDir";
inline constexpr const char* kKeyOutgoingDir = "OutgoingDir";
inline constexpr const char* kKeyErrorDir = "ErrorDir";
inline constexpr const char* kKeySaveEnvelope = "SaveEnvelope";

inline constexpr const char* kDefaultQueueDir = "/var/spool/quorvane/queue";
inline constexpr const char* kDefaultSpoolDir = "/var/spool/quorvane/spool";
inline constexpr const char* kDefaultOutgoingDir = "/var/spool/quorvane/outgoing";
inline constexpr const char* kDefaultErrorDir = "/var/spool/quorvane/error";

inline std::string QueueDir(const CConfigFile& c) {
    return c.GetString(kKeyQueueDir, kDefaultQueueDir);
}
inline std::string SpoolDir(const CConfigFile& c) {
    return c.GetString(kKeySpoolDir, kDefaultSpoolDir);
}
inline std::string OutgoingDir(const CConfigFile& c) {
    return c.GetString(kKeyOutgoingDir, kDefaultOutgoingDir);
}
inline std::string ErrorDir(const CConfigFile& c) {
    return c.GetString(kKeyErrorDir, kDefaultErrorDir);
}

}  // namespace qv::sortwell
