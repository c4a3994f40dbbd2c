// Standard output of Sendle: every report goes there, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "text/Format.h"

namespace qv::sendle {

// Writes the bytes unchanged (a server reply is never taken as a format).
void Print(std::string_view text);

// `format` with its places filled (qv::Format), written as Print writes.
template <class... Args>
void PrintF(std::string_view format, const Args&... args) {
    Print(Format(format, args...));
}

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
