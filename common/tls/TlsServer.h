// The server side of TLS for a service: the keys TlsCertificate, TlsKey, TlsPort and
// RequireTlsForAuth, the checks on the files, and the context that sessions take for a
// handshake (replaced when the files change, at the service's next list reload).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "config/ConfigFile.h"
#include "config/SettingKeys.h"
#include "net/SyncSocket.h"
#include "tls/TlsChannel.h"

namespace qv {

struct TlsSettings {
    std::string certificateFile;  // full paths (relative ones are taken under MAILCONFIGDIR)
    std::string keyFile;
    int tlsPort = 0;                 // implicit-TLS listener; 0: none
    bool requireTlsForAuth = false;  // default: on when both files are named

    // Both files named: TLS is wanted, whether or not the files can be used.
    bool Configured() const { return !certificateFile.empty() && !keyFile.empty(); }
    static TlsSettings From(const CConfigFile& config);
};

inline constexpr const char* kKeyRequireTlsForAuth = "RequireTlsForAuth";

inline constexpr SettingKey<TlsSettings> kTlsKeys[] = {
    {"TlsCertificate", &TlsSettings::certificateFile},
    {"TlsKey", &TlsSettings::keyFile},
    {"TlsPort", &TlsSettings::tlsPort},
    {kKeyRequireTlsForAuth, &TlsSettings::requireTlsForAuth},
};

// What tells that a file was replaced, written or given other permissions.
struct TlsFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::time_t changed = 0;  // status change time: moves with writes and chmod alike
    long changedNs = 0;
    bool operator==(const TlsFileStamp&) const = default;
};

class CTlsServer {
  public:
    // Takes the settings and loads the files when both are named; a file that cannot be used
    // gives one error entry naming it, and the service goes on without TLS.
    void Configure(const TlsSettings& settings);
    void Configure(const CConfigFile& config) { Configure(TlsSettings::From(config)); }
    // Loads the files again when either changed since the last attempt: a good pair replaces
    // the context in use; a bad one is logged and the context in use stays.
    void Reload();

    const TlsSettings& Settings() const { return settings_; }
    // The context for a handshake, or null when the service serves without TLS.
    std::shared_ptr<const CTlsContext> Context() const;
    // Whether a session may offer and accept authentication on its connection.
    bool AllowsAuth(bool connectionIsTls) const {
        return connectionIsTls || !settings_.requireTlsForAuth;
    }

  private:
    // The checks and the load; null (with the entry logged) when the pair is not usable.
    std::shared_ptr<const CTlsContext> Load() const;
    std::pair<TlsFileStamp, TlsFileStamp> Stamps() const;

    TlsSettings settings_;
    std::pair<TlsFileStamp, TlsFileStamp> loadedStamps_;  // of the last attempt
    mutable std::mutex mutex_;                            // guards context_
    std::shared_ptr<const CTlsContext> context_;
};

// Starts TLS on a connection of an implicit-TLS port with the server's current certificate;
// a failed handshake is logged as a warning with the peer, and the connection is to be closed.
bool StartImplicitTls(CSyncSocket& connection, const CTlsServer& tls);

}  // namespace qv
