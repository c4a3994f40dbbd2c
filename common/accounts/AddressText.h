// Text helpers on addresses inside header values, shared by the receiver and the model.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The bare address or identifier inside a header value: between the last "<" and the first
// ">" (or "(" or the end), trimmed. "Ann <a@b>" -> "a@b"; "a@b (Ann)" -> "a@b"; "<>" -> "".
std::string ExtractAddress(std::string_view text);

// The address with its domain replaced: "a@b","c" -> "a@c"; "a","c" -> "a@c"; empty domain
// leaves the address as it is.
std::string ReplaceAddressDomain(const std::string& address, const std::string& domain);

// Removes blank, tab, CR, LF, vertical tab and form feed at both ends.
std::string_view TrimWhite(std::string_view text);

// A byte below 32, or DEL.
bool IsControlCharacter(char c);

// True when the text holds a control character (below 32, or DEL): such a text could carry a
// line end into a command, a header or a log line.
bool HasControlCharacter(std::string_view text);

// The text with every control character written as "?".
std::string ReplaceControlCharacters(std::string_view text);

}  // namespace qv
