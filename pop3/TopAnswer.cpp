// Cutting a message into the header part and the first body lines for TOP.
#include "TopAnswer.h"

namespace qv::pellar {

TopSlices SliceForTop(std::string_view content, int lines) {
    constexpr std::string_view kHeaderEnd = "\r\n\r\n";
    constexpr std::string_view kLineEnd = "\r\n";
    const auto headerEnd = content.find(kHeaderEnd);
    if (headerEnd == std::string_view::npos) return {content, {}};
    const std::string_view body = content.substr(headerEnd + kHeaderEnd.size());
    std::size_t end = 0;
    for (int line = 0; line < lines; ++line) {
        end = body.find(kLineEnd, line == 0 ? 0 : end + kLineEnd.size());
        if (end == std::string_view::npos) return {content.substr(0, headerEnd), body};
    }
    return {content.substr(0, headerEnd), body.substr(0, end)};
}

}  // namespace qv::pellar
