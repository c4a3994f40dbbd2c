// Local host and peer name lookups.
#include "net/HostInfo.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

void GetLocalHostInfo(HostInfo& info) {
    char name[256] = {};
    // Passing size - 1 keeps the last byte zero, so the name stays terminated even if gethostname
    // truncates it.
    if (::gethostname(name, sizeof name - 1) != 0) {
        info.machineName = kUnknownHost;
        info.hostName = kUnknownHost;
        info.address = kNoAddress;
        return;
    }
    info.machineName = name;
    addrinfo hints{};
    // Only IPv4 addresses are asked for. AI_CANONNAME puts the canonical name into the first
    // result.
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) {
        info.hostName = kUnknownHost;
        info.address = kNoAddress;
        return;
    }
    // The canonical name comes from the first result; without one, the machine name stands in.
    info.hostName = result->ai_canonname ? result->ai_canonname : name;
    info.address = kNoAddress;
    // The family is checked before the cast, so only a real sockaddr_in is read.
    if (result->ai_addr != nullptr && result->ai_family == AF_INET) {
        char dotted[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted)) info.address = dotted;
    }
    ::freeaddrinfo(result);
}

std::string LookupHostName(const std::string& dottedAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Text that is not a dotted IPv4 address gives "(unknown)" without any lookup.
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) return kUnknownHost;
    char host[NI_MAXHOST] = {};
    // With NI_NAMEREQD, getnameinfo fails rather than returning the numeric address when no name
    // exists, so the caller sees "(unknown)".
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host,
                      sizeof host, nullptr, 0, NI_NAMEREQD) != 0) {
        return kUnknownHost;
    }
    return host;
}

}  // namespace qv
