// The "qcrypt" obscuring of password files: each password byte times a character code of the
// lower-case account name, as four hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// What the setup writes: four upper-case hex digits per password byte. The key is the account
// name's character codes in lower case (a UTF-8 name whose characters are all below 256 keys
// with their Latin-1 codes). An empty key yields an empty text.
std::string ScramblePassword(std::string_view account, std::string_view password);

// The clear text back (hex digits of either case). An empty key yields an empty result.
std::string UnscramblePassword(std::string_view account, std::string_view scrambled);

}  // namespace qv
