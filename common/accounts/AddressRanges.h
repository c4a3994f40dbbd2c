// AddressInRanges: the "address/mask" range test of AllowAccess and AllowRelay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// True at the first entry "network/mask" with (address & mask) == (network & mask). Both
// texts are converted as written (an invalid text is 255.255.255.255); entries without "/"
// are skipped; an empty list gives false. The address is in network byte order.
bool AddressInRanges(std::uint32_t address, const std::vector<std::string>& ranges);

// The same for a dotted address text (as a peer's HostInfo holds it).
bool AddressInRanges(const std::string& dottedAddress, const std::vector<std::string>& ranges);

}  // namespace qv
