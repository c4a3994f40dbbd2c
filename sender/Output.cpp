// Standard output of Sendle: formatting and writing of report lines.
#include "Output.h"

#include <cstdarg>
#include <cstdio>

namespace qv::sendle {

void Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintF(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Print(FormatList(format, args));
    va_end(args);
}

}  // namespace qv::sendle
