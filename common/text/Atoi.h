// Numbers read by the atoi rules, as the configuration values and the protocol arguments are.
#pragma once

#include <string_view>

namespace qv {

// Leading white space and one sign are accepted, reading stops at the first non-digit, text
// without digits gives 0; a value beyond the range saturates instead of overflowing.
long long AtoiValue(std::string_view text);

// The same, clamped to the int range.
int AtoiInt(std::string_view text);

}  // namespace qv
