// Reading "sendle.cfg", with the delivery agent's directories and the first local domain.
#include "SendleConfig.h"

#include <algorithm>

#include "DeliveryConfig.h"
#include "DeliverySettings.h"
#include "accounts/AddressLists.h"
#include "config/ConfigFile.h"
#include "config/SettingKeys.h"
#include "net/LocalHostName.h"

namespace qv::sendle {

namespace {

constexpr const char* kDomainsFile = "domains";

// Maps each key of sendle.cfg to the field that ReadSettings fills.
constexpr SettingKey<CSendleConfig> kSendleKeys[] = {
    {kKeyTryAllExchangers, &CSendleConfig::tryAllExchangers},
    {kKeyBounceAfterHours, &CSendleConfig::bounceAfterHours},
    {kKeyDkimDomain, &CSendleConfig::dkimDomain},
    {kKeyDkimSelector, &CSendleConfig::dkimSelector},
    {kKeyDkimKey, &CSendleConfig::dkimKey},
};

std::string FirstLocalDomain() {
    CDomainList domains;
    if (domains.Load(kDomainsFile, kConfigDirVariable)) {
        // Blank entries are skipped; the first non-empty entry is the bounce domain, otherwise the
        // host's canonical name is used.
        for (const std::string& entry : domains.Snapshot()->entries) {
            if (!entry.empty()) return entry;
        }
    }
    return LocalCanonicalHostName();
}

}  // namespace

CSendleConfig LoadSendleConfig() {
    CConfigFile file;
    if (!file.LoadFromConfigDir(kSendleConfigFile)) return {};
    CSendleConfig config = ReadSettings(file, kSendleKeys);
    // The key's presence, not its value, turns giving up on; a negative value is then clamped to
    // 0, meaning never by age.
    config.bounces = file.Has(kKeyBounceAfterHours);
    config.bounceAfterHours = std::max(0, config.bounceAfterHours);
    if (config.bounces) {
        CConfigFile delivery;
        // The delivery agent's settings are read only when messages can be given up, since only
        // bounces need its queue and error directories.
        delivery.LoadFromConfigDir(sortwell::kConfigFileName);
        const auto directories = sortwell::DeliverySettings::From(delivery);
        config.queueDir = directories.queueDir;
        config.errorDir = directories.errorDir;
        config.bounceDomain = FirstLocalDomain();
    }
    return config;
}

}  // namespace qv::sendle
