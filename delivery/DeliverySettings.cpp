// Reading the delivery agent's keys from "sortwell.cfg".
#include "DeliverySettings.h"

#include "config/SettingKeys.h"

namespace qv::sortwell {

namespace {

// Each entry ties a key name of "sortwell.cfg" to the member it fills.
constexpr SettingKey<DeliverySettings> kDeliveryKeys[] = {
    {"QueueDir", &DeliverySettings::queueDir},
    {"SpoolDir", &DeliverySettings::spoolDir},
    {"OutgoingDir", &DeliverySettings::outgoingDir},
    {"ErrorDir", &DeliverySettings::errorDir},
};

}  // namespace

DeliverySettings DeliverySettings::From(const CConfigFile& config) {
    return ReadSettings(config, kDeliveryKeys);
}

// Built from the same table as From, so a key added there is listed here too.
std::vector<std::string_view> DeliverySettings::Keys() {
    return KeyNames(kDeliveryKeys);
}

}  // namespace qv::sortwell
