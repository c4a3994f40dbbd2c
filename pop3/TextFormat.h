// printf-style filling of the reply and log texts into a std::string.
#pragma once

#include <string>

namespace qv::pellar {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv::pellar
