// The delivery agent's names, the files it reads, and the key it reads from an account's "config".
#pragma once

namespace qv::sortwell {

inline constexpr const char* kServiceName = "Sortwell";
inline constexpr const char* kDisplayName = "Quorvane Mail Delivery Agent";
inline constexpr const char* kProgramName = "sortwell";
inline constexpr int kBannerDashes = 45;

inline constexpr const char* kConfigFileName = "sortwell.cfg";
inline constexpr const char* kDomainsFileName = "domains";
inline constexpr const char* kAliasesFileName = "aliases";
inline constexpr const char* kAccountConfigName = "config";

// The one key of an account's "config" that the delivery agent reads (default 0).
inline constexpr const char* kKeySaveEnvelope = "SaveEnvelope";

}  // namespace qv::sortwell
