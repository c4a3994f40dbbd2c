// Reading Logmere's keys from "logmere.cfg".
#include "LogmereSettings.h"

#include "config/SettingKeys.h"

namespace logmere {

namespace {

constexpr qv::SettingKey<LogmereSettings> kLogmereKeys[] = {
    {"*.*", &LogmereSettings::target},
    {"Port", &LogmereSettings::port},
    {"Interface", &LogmereSettings::interface},
};

}  // namespace

LogmereSettings LogmereSettings::From(const qv::CConfigFile& config) {
    LogmereSettings s = qv::ReadSettings(config, kLogmereKeys);
    if (!s.target.empty() && s.target.front() != '/')
        s.target = qv::JoinPath(qv::ConfigDirectory(), s.target);
    return s;
}

std::vector<std::string_view> LogmereSettings::Keys() {
    return qv::KeyNames(kLogmereKeys);
}

}  // namespace logmere
