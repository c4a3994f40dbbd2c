// The "qcrypt" obscuring of password files.
#include "Scramble.h"

#include <cstdio>

#include "AddressText.h"

namespace qv {
namespace {

constexpr std::size_t kGroup = 4;

// The hex value of up to four characters; reading stops at the first non-hex character.
unsigned ReadHexGroup(std::string_view group) {
    unsigned value = 0;
    for (const char c : group) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string ScramblePassword(std::string_view account, std::string_view password) {
    const std::string key = ToLowerAscii(account);
    if (key.empty()) return {};
    std::string out;
    out.reserve(password.size() * kGroup);
    for (std::size_t i = 0; i < password.size(); ++i) {
        const unsigned p = static_cast<unsigned char>(password[i]);
        const unsigned k = static_cast<unsigned char>(key[i % key.size()]);
        char group[8];
        std::snprintf(group, sizeof group, "%04X", p * k);
        out += group;
    }
    return out;
}

std::string UnscramblePassword(std::string_view account, std::string_view scrambled) {
    const std::string key = ToLowerAscii(account);
    if (key.empty()) return {};
    std::string out;
    out.reserve(scrambled.size() / kGroup);
    std::size_t keyPos = 0;
    for (std::size_t pos = 0; pos < scrambled.size(); pos += kGroup) {
        const unsigned k = static_cast<unsigned char>(key[keyPos]);
        // A NUL key byte cannot come from a file name; guard the division all the same.
        const unsigned value = k == 0 ? 0 : ReadHexGroup(scrambled.substr(pos, kGroup)) / k;
        out += static_cast<char>(value & 0xFF);
        keyPos = (keyPos + 1) % key.size();
    }
    return out;
}

}  // namespace qv
