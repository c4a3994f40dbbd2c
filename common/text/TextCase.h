// ASCII letter case for names, verbs and keys: only 'A'..'Z' and 'a'..'z' change, whatever the
// locale, so UTF-8 and Latin-1 bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace qv {

constexpr char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLowerAscii(std::string_view text);

// Equal texts when letter case is ignored ("ehlo" and "EHLO"); bytes compare whole, a NUL too.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace qv
