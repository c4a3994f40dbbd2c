// ReadExistingConfig: what an installation directory already holds (configuration files,
// mail directories, accounts), so that the wizard can show it and the new files keep it.
#pragma once

#include <string>
#include <vector>

#include "ConfigLines.h"

namespace qv::setup {

struct Account {
    std::string name;      // lower case
    std::string password;  // clear text, possibly empty
    bool operator==(const Account&) const = default;
};

struct ConfigSnapshot {
    CConfigLines pellar, sortwell, logmere, resolv;
    CConfigLines hollin;          // the directory's hollin.cfg, else the source directory's
    CConfigLines hollinFallback;  // the source directory's hollin.cfg
    CConfigLines domains;         // the directory's domains, else the source directory's

    // With a final "/"; queue, outgoing and error are empty when sortwell.cfg names none.
    std::string spoolDir, queueDir, outgoingDir, errorDir;

    std::vector<Account> accounts;

    bool hasSendleConfig = false;  // the directory holds a sendle.cfg, which is kept

    // "Interface" and "AllowRelay" of the effective hollin.cfg, else of the fallback.
    std::string ListenAddress() const;
    std::string RelayRanges() const;
    // The domains file without comment and empty lines.
    std::vector<std::string> DomainList() const;
};

// Reads the snapshot of `directory` (ending with "/"); `sourceDirectory` is the directory of
// the running setup (ending with "/").
ConfigSnapshot ReadExistingConfig(const std::string& directory, const std::string& sourceDirectory);

// The directory of the running program, with a final "/".
std::string SourceDirectory();

}  // namespace qv::setup
