// Standard output of Sendle: every report goes there, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "text/Format.h"

namespace qv::sendle {

// Writes the bytes unchanged (a server reply is never taken as a format).
void Print(std::string_view text);

// printf-style formatting (qv::Format) straight to standard output.
void PrintF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, Print and PrintF of the calling thread append to `sink` instead of standard
// output: a caller that reports a lookup in its own words keeps Sendle's trace to itself.
class COutputCapture {
  public:
    explicit COutputCapture(std::string& sink);
    ~COutputCapture();
    COutputCapture(const COutputCapture&) = delete;
    COutputCapture& operator=(const COutputCapture&) = delete;

  private:
    std::string* previous_;
};

}  // namespace qv::sendle
