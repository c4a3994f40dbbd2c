// Command line splitting and number conversion of the SMTP receiver.
#include "SmtpCommand.h"

#include <cctype>
#include <limits>

namespace qv::hollin {

CommandLine ParseCommand(std::string_view line) {
    CommandLine command;
    const auto verbEnd = line.find(' ');
    if (verbEnd == std::string_view::npos) {
        command.verb = line;
        return command;
    }
    command.verb = line.substr(0, verbEnd);
    const std::string_view rest = line.substr(verbEnd + 1);
    auto split = rest.find(' ');
    if (split == std::string_view::npos) split = rest.find(':');
    if (split == std::string_view::npos) {
        command.first = rest;
        return command;
    }
    command.first = rest.substr(0, split);
    command.second = rest.substr(split + 1);
    return command;
}

long long ParseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (value > (kMax - digit) / 10) return negative ? -kMax : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace qv::hollin
