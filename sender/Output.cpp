// Standard output of Sendle: formatting and writing of report lines.
#include "Output.h"

#include <cstdarg>
#include <cstdio>

namespace qv::sendle {

namespace {

std::string FormatList(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

void Print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatList(format, args);
    va_end(args);
    return text;
}

void PrintF(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Print(FormatList(format, args));
    va_end(args);
}

}  // namespace qv::sendle
