// Reading Logmere's keys from "logmere.cfg".
#include "LogmereSettings.h"

#include "config/SettingKeys.h"

namespace qv::logmere {

namespace {

// Each key names the member it fills; "*.*" sets the target file.
constexpr SettingKey<LogmereSettings> kLogmereKeys[] = {
    {"*.*", &LogmereSettings::target},
    {"Port", &LogmereSettings::port},
    {"Interface", &LogmereSettings::interface},
};

}  // namespace

LogmereSettings LogmereSettings::From(const CConfigFile& config) {
    LogmereSettings s = ReadSettings(config, kLogmereKeys);
    // A relative target is joined below the configuration directory. An empty or absolute target
    // stays as read.
    if (!s.target.empty() && s.target.front() != '/')
        s.target = JoinPath(ConfigDirectory(), s.target);
    return s;
}

std::vector<std::string_view> LogmereSettings::Keys() {
    // Keys uses the same table as From, so both always name the same keys.
    return KeyNames(kLogmereKeys);
}

}  // namespace qv::logmere
