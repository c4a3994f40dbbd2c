// Sendle's command line: options by whole-argument match, values by position after them.
#include "CommandLine.h"

#include <cstddef>

#include "text/Atoi.h"
#include "text/TextCase.h"

namespace qv::sendle {

namespace {

// The first argument equal to `name` ignoring case; the two positional arguments are searched too.
std::optional<std::size_t> FindOption(const std::vector<std::string>& args, const char* name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (EqualsNoCase(args[i], name)) return i;
    }
    return std::nullopt;
}

bool HasOption(const std::vector<std::string>& args, const char* name) {
    return FindOption(args, name).has_value();
}

// The argument after the first occurrence; absent when that is the last argument, so {"srv", "f",
// "-p"} keeps the default port.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, const char* name) {
    const auto at = FindOption(args, name);
    if (!at || *at + 1 >= args.size()) return std::nullopt;
    return args[*at + 1];
}

}  // namespace

// Any other argument is ignored, and a repeated option counts once.
CRunOptions ParseCommandLine(const std::vector<std::string>& args) {
    CRunOptions options;
    // Read before the usage check, so -s holds even when usage is shown.
    options.silent = HasOption(args, "-s");
    if (args.size() < 2) {
        options.showUsage = true;
        return options;
    }
    options.server = args[0];
    options.fileSpec = args[1];
    options.sender = OptionValue(args, "-f");
    options.recipient = OptionValue(args, "-t");
    if (const auto port = OptionValue(args, "-p")) options.port = AtoiInt(*port);
    options.bounce = HasOption(args, "-b");
    options.keep = HasOption(args, "-k");
    options.mxMode = HasOption(args, "-mx");
    options.consoleMode = HasOption(args, "-c");
    options.tlsRequired = HasOption(args, "-tlsrequired");
    // -tlsrequired turns -tls on as well.
    options.tls = options.tlsRequired || HasOption(args, "-tls");
    return options;
}

}  // namespace qv::sendle
