// HostInfo: address, names and port of a peer or of the local host.
#pragma once

#include <string>

namespace qv {

inline constexpr const char* kUnknownHost = "(unknown)";
inline constexpr const char* kNoAddress = "0.0.0.0";

struct HostInfo {
    std::string address;      // dotted IPv4 address
    std::string hostName;     // canonical host name, or "(unknown)"
    int port = 0;             // peer's TCP port (peer records only)
    std::string machineName;  // the local machine's own name (local records only)
};

// Machine name from gethostname, then the canonical name and first address from the resolver.
// Fallbacks: no machine name: "(unknown)" for both names and "0.0.0.0"; lookup failed:
// host name "(unknown)" and "0.0.0.0"; no address: "0.0.0.0".
void GetLocalHostInfo(HostInfo& info);

// Reverse lookup of a dotted address: the host name, or "(unknown)".
std::string LookupHostName(const std::string& dottedAddress);

}  // namespace qv
