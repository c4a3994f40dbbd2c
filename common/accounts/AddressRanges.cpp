// Address range test ("network/mask" entries) for AllowAccess and AllowRelay.
#include "accounts/AddressRanges.h"

#include <arpa/inet.h>

namespace qv {

bool AddressInRanges(std::uint32_t address, const std::vector<std::string>& ranges) {
    for (const std::string& entry : ranges) {
        const auto slash = entry.find('/');
        if (slash == std::string::npos) continue;
        // inet_addr gives 255.255.255.255 for a text it cannot convert; such a range is kept.
        const std::uint32_t network = ::inet_addr(entry.substr(0, slash).c_str());
        const std::uint32_t mask = ::inet_addr(entry.substr(slash + 1).c_str());
        if ((address & mask) == (network & mask)) return true;
    }
    return false;
}

bool AddressInRanges(const std::string& dottedAddress, const std::vector<std::string>& ranges) {
    return AddressInRanges(::inet_addr(dottedAddress.c_str()), ranges);
}

}  // namespace qv
