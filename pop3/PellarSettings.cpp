// Reading Pellar's keys from "pellar.cfg".
#include "PellarSettings.h"

#include "tls/ServerSettings.h"

namespace qv::pellar {

namespace {

// Pellar's own keys. From and Keys hand this table to ReadServerSettings and ServerKeyNames.
constexpr SettingKey<PellarSettings> kPellarKeys[] = {
    {"SpoolDir", &PellarSettings::spoolDir},
};

}  // namespace

PellarSettings PellarSettings::From(const CConfigFile& config) {
    return ReadServerSettings(config, kPellarKeys);
}

std::vector<std::string_view> PellarSettings::Keys() {
    return ServerKeyNames(kPellarKeys);
}

// For example, "/var/spool/pellar" is kept as written, while "spool" is joined below
// ConfigDirectory().
std::string PellarSettings::SpoolDirectory() const {
    if (spoolDir.starts_with('/')) return spoolDir;
    return JoinPath(ConfigDirectory(), spoolDir);
}

}  // namespace qv::pellar
