// Fills the "%s" places of a message text in order; the texts themselves are in SetupTexts.h.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::setup {

inline std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
            next != args.end()) {
            text += *next++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace qv::setup
