// The settings of a network server (Hollin, Pellar): its own keys, and the listener and TLS
// keys that every server reads, from one configuration file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "config/SettingKeys.h"
#include "net/ListenSocket.h"
#include "tls/TlsServer.h"

namespace qv {

// Settings is a struct with the members `listen` (its port and time-out defaults set) and `tls`.
template <class Settings, std::size_t N>
Settings ReadServerSettings(const CConfigFile& config, const SettingKey<Settings> (&keys)[N]) {
    Settings settings = ReadSettings(config, keys);
    settings.listen = ReadSettings(config, kListenKeys, settings.listen);
    settings.tls = TlsSettings::From(config);
    return settings;
}

template <class Settings, std::size_t N>
std::vector<std::string_view> ServerKeyNames(const SettingKey<Settings> (&keys)[N]) {
    return KeyNames(kListenKeys, keys, kTlsKeys);
}

}  // namespace qv
