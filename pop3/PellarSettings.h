// The keys of "pellar.cfg" that Pellar reads, with their defaults, taken once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"
#include "config/DefaultPaths.h"
#include "net/ListenSocket.h"
#include "tls/TlsServer.h"

namespace qv::pellar {

struct PellarSettings {
    ListenSettings listen{110, 600};  // Port and Timeout
    TlsSettings tls;
    std::string spoolDir = kDefaultSpoolDir;  // as written

    static PellarSettings From(const CConfigFile& config);
    // Every key of "pellar.cfg".
    static std::vector<std::string_view> Keys();

    // The spool directory to serve; a relative SpoolDir is taken below the configuration
    // directory, so that no session depends on the process's current directory.
    std::string SpoolDirectory() const;
};

}  // namespace qv::pellar
