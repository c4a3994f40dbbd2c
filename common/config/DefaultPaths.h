// Where the mail directories are when a configuration file names none.
#pragma once

namespace qv {

inline constexpr const char* kDefaultQueueDir = "/var/spool/quorvane/queue";
inline constexpr const char* kDefaultSpoolDir = "/var/spool/quorvane/spool";
inline constexpr const char* kDefaultOutgoingDir = "/var/spool/quorvane/outgoing";
inline constexpr const char* kDefaultErrorDir = "/var/spool/quorvane/error";

}  // namespace qv
