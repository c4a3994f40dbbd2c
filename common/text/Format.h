// printf-style formatting into a std::string, for programs whose texts are printf formats.
#pragma once

#include <cstdarg>
#include <string>

namespace qv {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatList(const char* format, std::va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace qv
