// Sendle's command line: two positional arguments and options that may stand anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sendle {

inline constexpr int kDefaultSmtpPort = 25;

struct CRunOptions {
    bool showUsage = false;                // fewer than two arguments
    std::string server;                    // argument 1, whatever it holds
    std::string fileSpec;                  // argument 2, whatever it holds
    std::optional<std::string> sender;     // -f <addr>
    std::optional<std::string> recipient;  // -t <addr>
    int port = kDefaultSmtpPort;           // -p <n>, read as atoi reads it
    bool bounce = false;                   // -b
    bool keep = false;                     // -k
    bool silent = false;                   // -s
    bool mxMode = false;                   // -mx
    bool consoleMode = false;              // -c
    bool tls = false;                      // -tls: STARTTLS when the server offers it
    bool tlsRequired = false;              // -tlsrequired: no TLS, no sending (implies -tls)
};

// `args` are the arguments without the program name. Options are whole arguments compared
// without regard to case; a value option takes the argument after its first occurrence and
// counts as absent when it is the last argument.
CRunOptions ParseCommandLine(const std::vector<std::string>& args);

}  // namespace qv::sendle
