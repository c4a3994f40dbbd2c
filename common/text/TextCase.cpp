// ASCII letter case.
#include "text/TextCase.h"

namespace qv {

std::string ToLowerAscii(std::string_view text) {
    std::string lower(text);
    // Each byte is lowered on its own, so multibyte UTF-8 sequences pass through unchanged.
    for (char& c : lower) c = ToLowerAscii(c);
    return lower;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // A length mismatch answers without comparing bytes, and no Unicode folding is done.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace qv
