// What every SMTP session shares with the service: the settings, the four lists (reloaded by
// the accept loop as whole snapshots) and the queue file counter. Sessions hold it by shared
// pointer, so that sessions still running when the service returns never see it destroyed.
#pragma once

#include <optional>

#include "ReceiverSettings.h"
#include "accounts/AccountList.h"
#include "accounts/AddressLists.h"
#include "accounts/MailAddress.h"
#include "store/MessageFile.h"
#include "store/SyncBarrier.h"
#include "tls/TlsServer.h"

namespace qv::hollin {

struct ReceiverContext {
    ReceiverSettings settings;
    CAccountList accounts;
    CDomainList domains;
    CAliasList aliases{accounts};
    CBlockList blocks;
    CFileCounter counter;
    // Makes the queue files of concurrent sessions durable together (set by Configure).
    std::optional<CSyncBarrier> durable;

    // Takes the settings and opens the durability barrier of their queue directory.
    void Configure(const ReceiverSettings& newSettings) {
        settings = newSettings;
        durable.emplace(settings.queueDir);
    }
    CTlsServer tls;  // certificate and key (reloaded with the lists) and the TLS keys

    // The account, domain and alias tables as they are now, for one address judgement.
    CAddressLists Lists() const { return CAddressLists::Of(accounts, domains, aliases); }
};

}  // namespace qv::hollin
