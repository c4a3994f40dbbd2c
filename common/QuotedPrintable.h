// Quoted-printable decoding of message bodies.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Decodes up to the first NUL: "=XX" becomes one byte (a non-hex digit counts as all bits
// set), "=" before LF or CR LF is a soft line break, an "=" with fewer than two characters
// after it ends the decoding; everything else is copied.
std::string QuotedPrintableDecode(std::string_view text);

}  // namespace qv
