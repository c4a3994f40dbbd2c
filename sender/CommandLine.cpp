// Sendle's command line: options by whole-argument match, values by position after them.
#include "CommandLine.h"

#include <strings.h>

#include <climits>
#include <cstddef>

namespace qv::sendle {

namespace {

std::optional<std::size_t> FindOption(const std::vector<std::string>& args, const char* name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (strcasecmp(args[i].c_str(), name) == 0) return i;
    }
    return std::nullopt;
}

bool HasOption(const std::vector<std::string>& args, const char* name) {
    return FindOption(args, name).has_value();
}

std::optional<std::string> OptionValue(const std::vector<std::string>& args, const char* name) {
    const auto at = FindOption(args, name);
    if (!at || *at + 1 >= args.size()) return std::nullopt;
    return args[*at + 1];
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int AtoiValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + 1;
            break;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

CRunOptions ParseCommandLine(const std::vector<std::string>& args) {
    CRunOptions options;
    options.silent = HasOption(args, "-s");
    if (args.size() < 2) {
        options.showUsage = true;
        return options;
    }
    options.server = args[0];
    options.fileSpec = args[1];
    options.sender = OptionValue(args, "-f");
    options.recipient = OptionValue(args, "-t");
    if (const auto port = OptionValue(args, "-p")) options.port = AtoiValue(*port);
    options.bounce = HasOption(args, "-b");
    options.keep = HasOption(args, "-k");
    options.mxMode = HasOption(args, "-mx");
    options.consoleMode = HasOption(args, "-c");
    return options;
}

}  // namespace qv::sendle
