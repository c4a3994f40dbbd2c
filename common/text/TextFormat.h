// FormatText: fills the "%s" and "%d" places of a reply, log or message text in order. Values are
// inserted as bytes (a NUL or "%" inside a value is kept as it is).
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace qv {

namespace detail {

inline std::string ToText(std::string_view value) {
    return std::string(value);
}
inline std::string ToText(const char* value) {
    return value;
}
inline std::string ToText(const std::string& value) {
    return value;
}
template <std::integral T>
std::string ToText(T value) {
    return std::to_string(value);
}

// Copies `format` up to its next "%s"/"%d", appends `value` there and returns the rest.
std::string_view AppendUpToPlace(std::string& out, std::string_view format,
                                 const std::string& value);

}  // namespace detail

template <class... Args>
std::string FormatText(std::string_view format, const Args&... args) {
    std::string out;
    ((format = detail::AppendUpToPlace(out, format, detail::ToText(args))), ...);
    out.append(format);
    return out;
}

}  // namespace qv
