// BuildConfigFiles: the texts of the six configuration files the setup writes, from fixed
// templates, the wizard's answers and what the directory held before.
#pragma once

#include <string>
#include <vector>

#include "InstallChoices.h"

namespace qv::setup {

// The four mail directories as the new configuration names them, without a final "/".
struct MailDirectories {
    std::string spool, queue, outgoing, error;
};

MailDirectories SettleMailDirectories(const InstallChoices& choices,
                                      const ConfigSnapshot& snapshot);

struct ConfigFileText {
    std::string name;  // file name in the installation directory
    std::string text;  // CR LF after every line
};

// "domains", "sortwell.cfg", "pellar.cfg", "hollin.cfg", "logmere.cfg", "resolv.conf", in
// the order they are written.
std::vector<ConfigFileText> BuildConfigFiles(const InstallChoices& choices,
                                             const ConfigSnapshot& snapshot);

// True when logmere.cfg comes from the template, which names the "syslog" directory.
bool UsesLogTemplate(const ConfigSnapshot& snapshot);

}  // namespace qv::setup
