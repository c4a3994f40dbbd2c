// The local host's canonical name, looked up once per process.
#pragma once

#include <string>

namespace qv {

// The official name the resolver gives for gethostname(), or "(unknown)" when the lookup
// fails. Cached after the first call: it is a name-service lookup.
const std::string& LocalCanonicalHostName();

}  // namespace qv
