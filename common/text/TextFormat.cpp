// FormatText's scanner for the "%s" and "%d" places.
#include "text/TextFormat.h"

namespace qv::detail {

std::string_view AppendUpToPlace(std::string& out, std::string_view format,
                                 const std::string& value) {
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] == '%' && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            out.append(format.substr(0, i));
            out.append(value);
            return format.substr(i + 2);
        }
    }
    // A text with fewer places than values: the value goes at the end.
    out.append(format);
    out.append(value);
    return {};
}

}  // namespace qv::detail
