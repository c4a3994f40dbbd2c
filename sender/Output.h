// Standard output of Sendle: every report goes there, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "Format.h"

namespace qv::sendle {

// Writes the bytes unchanged (a server reply is never taken as a format).
void Print(std::string_view text);

// printf-style formatting (qv::Format) straight to standard output.
void PrintF(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::sendle
