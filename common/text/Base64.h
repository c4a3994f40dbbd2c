// Base64, as the receiver's AUTH exchanges use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Base64 of the bytes up to the first NUL, with an LF after every 72 characters.
std::string Base64Encode(std::string_view text);

// Lenient decoding up to the first NUL: white space is skipped, groups with "=" do not end
// the decoding, characters outside the alphabet count as all bits set, and a truncated last
// group writes "Premature EOF!\n" to standard error and is dropped.
std::string Base64Decode(std::string_view text);

// Strict decoding of one line: only the alphabet, groups of four, "=" padding only at the end;
// NUL bytes in the result are kept. No value when the text is not such base64.
std::optional<std::string> Base64DecodeStrict(std::string_view text);

}  // namespace qv
