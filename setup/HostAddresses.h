// The IPv4 addresses of this host, as the wizard offers them for listening.
#pragma once

#include <string>
#include <vector>

namespace qv::setup {

// The dotted addresses the host name resolves to, in the resolver's order, each once; empty
// when the name cannot be read or looked up.
std::vector<std::string> LocalAddresses();

}  // namespace qv::setup
