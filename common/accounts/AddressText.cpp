// Text helpers on addresses inside header values.
#include "accounts/AddressText.h"

#include <algorithm>

namespace qv {

std::string_view TrimWhite(std::string_view text) {
    constexpr std::string_view kWhite = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kWhite);
    // An empty or all-white text has no first character to keep, so it returns an empty view
    // instead of taking a substring from npos.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhite);
    return text.substr(first, last - first + 1);
}

bool IsControlCharacter(char c) {
    // The cast to unsigned keeps bytes from 0x80 up, which are negative as a signed char, from
    // counting as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsControlCharacter);
}

std::string ReplaceControlCharacters(std::string_view text) {
    std::string shown(text);
    std::replace_if(shown.begin(), shown.end(), IsControlCharacter, '?');
    return shown;
}

std::string ExtractAddress(std::string_view text) {
    const auto open = text.rfind('<');
    // Without any "<" the address starts at the beginning of the text.
    const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
    auto end = text.find('>');
    // A "(" ends the address only when the text has no ">" at all.
    if (end == std::string_view::npos) end = text.find('(');
    if (end == std::string_view::npos) end = text.size();
    // A ">" or "(" before the last "<" (several addresses in one value): keep what follows
    // the last "<" instead of an empty or inverted range.
    if (end < begin) {
        // Example "a>b <c@d>": begin is 5, the first ">" is at 1, so the search restarts at 5,
        // finds ">" at 8 and yields "c@d".
        const auto close = text.find_first_of(">(", begin);
        end = close == std::string_view::npos ? text.size() : close;
    }
    return std::string(TrimWhite(text.substr(begin, end - begin)));
}

std::string ReplaceAddressDomain(const std::string& address, const std::string& domain) {
    if (domain.empty()) return address;
    const auto at = address.find('@');
    // An address without "@" gets the domain appended rather than replaced.
    if (at == std::string::npos) return address + "@" + domain;
    return address.substr(0, at) + "@" + domain;
}

}  // namespace qv
