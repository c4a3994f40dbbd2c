// Reading "sendle.cfg", with the delivery agent's directories and the first local domain.
#include "SendleConfig.h"

#include <algorithm>

#include "accounts/AddressLists.h"
#include "config/ConfigFile.h"
#include "net/LocalHostName.h"

namespace qv::sendle {

namespace {

constexpr const char* kDomainsFile = "domains";

std::string FirstLocalDomain() {
    CDomainList domains;
    if (domains.Load(kDomainsFile, kConfigDirVariable)) {
        for (const std::string& entry : domains.Snapshot()->entries) {
            if (!entry.empty()) return entry;
        }
    }
    return LocalCanonicalHostName();
}

}  // namespace

CSendleConfig LoadSendleConfig() {
    CSendleConfig config;
    CConfigFile file;
    if (!file.LoadFromConfigDir(kSendleConfigFile)) return config;
    config.tryAllExchangers = file.GetInt(kKeyTryAllExchangers, 0) != 0;
    config.bounces = file.Has(kKeyBounceAfterHours);
    config.bounceAfterHours = std::max(0, file.GetInt(kKeyBounceAfterHours, 0));
    config.dkimDomain = file.GetString(kKeyDkimDomain);
    config.dkimSelector = file.GetString(kKeyDkimSelector);
    config.dkimKey = file.GetString(kKeyDkimKey);
    if (config.bounces) {
        CConfigFile delivery;
        delivery.LoadFromConfigDir(kDeliveryConfigFile);
        config.queueDir = delivery.GetString(kKeyQueueDir, kDefaultQueueDir);
        config.errorDir = delivery.GetString(kKeyErrorDir, kDefaultErrorDir);
        config.bounceDomain = FirstLocalDomain();
    }
    return config;
}

}  // namespace qv::sendle
