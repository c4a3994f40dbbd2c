// A program's settings as one struct, filled from its configuration file by one table of
// keys. The defaults are the struct's member initialisers (a member keeps its value when its
// key is absent), so a struct shared by two programs takes each program's defaults from the
// value it is handed; the table says which key fills which member.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"

namespace qv {

template <class Settings>
struct SettingKey {
    // A number read by the atoi rules (no digits: 0).
    constexpr SettingKey(const char* name, int Settings::*member) : key(name), number(member) {}
    // A switch: a number that is on when it is not 0.
    constexpr SettingKey(const char* name, bool Settings::*member) : key(name), flag(member) {}
    // A text as written (an empty value stays empty).
    constexpr SettingKey(const char* name, std::string Settings::*member)
        : key(name), text(member) {}
    // The pieces between commas, untrimmed; a present key replaces the default pieces.
    constexpr SettingKey(const char* name, std::vector<std::string> Settings::*member)
        : key(name), list(member) {}

    void Read(const CConfigFile& config, Settings& settings) const {
        if (number != nullptr) {
            settings.*number = config.GetInt(key, settings.*number);
        } else if (flag != nullptr) {
            settings.*flag = config.GetInt(key, settings.*flag ? 1 : 0) != 0;
        } else if (text != nullptr) {
            settings.*text = config.GetString(key, settings.*text);
        } else if (config.Has(key)) {
            (settings.*list).clear();
            config.GetList(key, settings.*list);
        }
    }

    const char* key;
    int Settings::*number = nullptr;
    bool Settings::*flag = nullptr;
    std::string Settings::*text = nullptr;
    std::vector<std::string> Settings::*list = nullptr;
};

// The settings with every key of the table that the file sets; the rest keep their defaults.
template <class Settings, std::size_t N>
Settings ReadSettings(const CConfigFile& config, const SettingKey<Settings> (&keys)[N],
                      Settings settings = {}) {
    for (const SettingKey<Settings>& key : keys) key.Read(config, settings);
    return settings;
}

// The key names of one or more tables, in table order.
template <class... Tables>
std::vector<std::string_view> KeyNames(const Tables&... tables) {
    std::vector<std::string_view> names;
    (..., [&names](const auto& table) {
        for (const auto& row : table) names.emplace_back(row.key);
    }(tables));
    return names;
}

}  // namespace qv
