// The "qcrypt" obscuring of password files.
#include "accounts/Scramble.h"

#include "text/Format.h"

namespace qv {
namespace {

constexpr std::size_t kGroup = 4;

// Lower case of a one-byte (Latin-1) character code: A-Z and the capitals from 0xC0 to 0xDE
// (0xD7 is the multiplication sign).
unsigned char LowerLatin1(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    return c;
}

// The key is made of one-byte character codes. A name in UTF-8 whose characters all have
// codes up to 255 gives those codes, so "jörg" keys with 0xF6 whether the directory name is
// written in UTF-8 or in Latin-1; any other name gives its bytes.
std::string ScrambleKey(std::string_view account) {
    std::string codes;
    for (std::size_t i = 0; i < account.size(); ++i) {
        const auto c = static_cast<unsigned char>(account[i]);
        const bool twoByte = (c == 0xC2 || c == 0xC3) && i + 1 < account.size() &&
                             (static_cast<unsigned char>(account[i + 1]) & 0xC0) == 0x80;
        if (c >= 0x80 && !twoByte) {
            codes.assign(account);
            break;
        }
        if (twoByte) {
            codes += static_cast<char>(((c & 0x1F) << 6) |
                                       (static_cast<unsigned char>(account[++i]) & 0x3F));
        } else {
            codes += static_cast<char>(c);
        }
    }
    for (char& c : codes) c = static_cast<char>(LowerLatin1(static_cast<unsigned char>(c)));
    return codes;
}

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
    const std::string key = ScrambleKey(account);
    if (key.empty()) return {};
    std::string out;
    out.reserve(password.size() * kGroup);
    for (std::size_t i = 0; i < password.size(); ++i) {
        const unsigned p = static_cast<unsigned char>(password[i]);
        const unsigned k = static_cast<unsigned char>(key[i % key.size()]);
        FormatTo(out, "%04X", p * k);
    }
    return out;
}

std::string UnscramblePassword(std::string_view account, std::string_view scrambled) {
    const std::string key = ScrambleKey(account);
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
