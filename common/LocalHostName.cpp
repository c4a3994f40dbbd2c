// The local host's canonical name, looked up once per process.
#include "LocalHostName.h"

#include <netdb.h>
#include <unistd.h>

#include <array>

namespace qv {
namespace {

std::string LookUpCanonicalName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return "(unknown)";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.data(), nullptr, &hints, &found) != 0) return "(unknown)";
    std::string canonical = found->ai_canonname != nullptr ? found->ai_canonname : "(unknown)";
    freeaddrinfo(found);
    return canonical;
}

}  // namespace

const std::string& LocalCanonicalHostName() {
    static const std::string name = LookUpCanonicalName();
    return name;
}

}  // namespace qv
