// The keys of "sortwell.cfg": the four mail directories, taken once at start-up. Sendle reads
// the same file for where its bounces go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"
#include "config/DefaultPaths.h"

namespace qv::sortwell {

struct DeliverySettings {
    std::string queueDir = kDefaultQueueDir;
    std::string spoolDir = kDefaultSpoolDir;
    std::string outgoingDir = kDefaultOutgoingDir;
    std::string errorDir = kDefaultErrorDir;

    static DeliverySettings From(const CConfigFile& config);
    // Every key of "sortwell.cfg".
    static std::vector<std::string_view> Keys();
};

}  // namespace qv::sortwell
