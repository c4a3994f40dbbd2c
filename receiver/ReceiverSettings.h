// The keys of "hollin.cfg" that the receiver reads, with their defaults. The configuration is
// loaded once at start-up and never changes, so the values are taken from it once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFile.h"
#include "config/DefaultPaths.h"
#include "net/ListenSocket.h"
#include "tls/TlsServer.h"

namespace qv::hollin {

inline constexpr int kDefaultPort = 25;
inline constexpr int kDefaultTimeoutSeconds = 300;

struct ReceiverSettings {
    ListenSettings listen{kDefaultPort, kDefaultTimeoutSeconds};
    TlsSettings tls;
    std::vector<std::string> allowAccess{"0.0.0.0/0.0.0.0"};           // ranges allowed to connect
    std::vector<std::string> allowRelay{"127.0.0.1/255.255.255.255"};  // ranges allowed to relay
    std::string alt251Reply;
    int maxRecipients = 100;
    int checkSender = 0;
    int maxSizeKb = 1024;
    std::string queueDir = kDefaultQueueDir;
    std::string maskDomain;
    int convertFromQp = 1;
    std::string spoolDir = kDefaultSpoolDir;

    static ReceiverSettings From(const CConfigFile& config);
    // Every key of "hollin.cfg".
    static std::vector<std::string_view> Keys();

    // The message size at or above which a message is refused (MaxSize KiB; 0: no limit;
    // a negative MaxSize refuses every message).
    bool IsOverSizeLimit(std::size_t size) const;
    // The bound handed to the readers, so that no more than the limit is held in memory
    // (0: no bound).
    std::size_t ReaderSizeCap() const;
};

}  // namespace qv::hollin
