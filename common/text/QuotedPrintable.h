// Quoted-printable decoding of message bodies.
#pragma once

#include <string>
#include <string_view>

#include "store/MessageBuffer.h"

namespace qv {

// Decodes up to the first NUL: "=XX" becomes one byte (a non-hex digit counts as all bits
// set), "=" before LF or CR LF is a soft line break, an "=" with fewer than two characters
// after it ends the decoding; everything else is copied.
std::string QuotedPrintableDecode(std::string_view text);

// The same decoding of text[from..] in place (the decoded form is never longer), so that a
// large body is not held twice; the text is cut to the end of the decoded part.
void QuotedPrintableDecodeInPlace(std::string& text, std::size_t from = 0);
void QuotedPrintableDecodeInPlace(CMessageBuffer& text, std::size_t from = 0);

}  // namespace qv
