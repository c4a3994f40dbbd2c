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

// A new "sendle.cfg": every exchanger tried, bounces after 120 hours, and the DKIM keys when
// `dkimKey` (the key file's path) is not empty, else the same keys as comments.
std::string SendleConfigText(const InstallChoices& choices, const std::string& dkimKey);

// An existing "sendle.cfg" kept line by line, its DKIM keys replaced by those of the choices.
std::string SendleConfigWithDkim(const std::string& existing, const InstallChoices& choices,
                                 const std::string& dkimKey);

// True when logmere.cfg comes from the template, which names the "syslog" directory.
bool UsesLogTemplate(const ConfigSnapshot& snapshot);

}  // namespace qv::setup
