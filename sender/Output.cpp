// Standard output of Sendle: formatting and writing of report lines.
#include "Output.h"

#include <cstdarg>
#include <cstdio>

namespace qv::sendle {

namespace {

thread_local std::string* tCapture = nullptr;

}  // namespace

void Print(std::string_view text) {
    if (tCapture != nullptr) {
        tCapture->append(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void PrintF(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Print(FormatList(format, args));
    va_end(args);
}

COutputCapture::COutputCapture(std::string& sink) : previous_(tCapture) {
    tCapture = &sink;
}

COutputCapture::~COutputCapture() {
    tCapture = previous_;
}

}  // namespace qv::sendle
