// Standard output of Sendle: formatting and writing of report lines.
#include "Output.h"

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

COutputCapture::COutputCapture(std::string& sink) : previous_(tCapture) {
    tCapture = &sink;
}

COutputCapture::~COutputCapture() {
    tCapture = previous_;
}

}  // namespace qv::sendle
