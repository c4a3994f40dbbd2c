// Server TLS settings, the checks on the certificate and key files, and reloads.
#include "tls/TlsServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"
#include "text/Format.h"

namespace qv {

namespace {

// A relative path is taken under the configuration directory.
std::string ConfigPath(const std::string& path) {
    // An empty path stays empty, so Configured() still sees the file as unnamed; a relative
    // "certs/mail.pem" becomes the configuration directory joined with "certs/mail.pem".
    if (path.empty() || path.front() == '/') return path;
    return JoinPath(ConfigDirectory(), path);
}

// Passes only a path that stat can reach and that names a regular file; a directory or other
// non-regular entry is logged with the text of EISDIR.
bool CanRead(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ServiceLog().LogError(Format(kLogTlsUnreadable, path, std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        ServiceLog().LogError(Format(kLogTlsUnreadable, path, std::strerror(EISDIR)));
        return false;
    }
    return true;
}

}  // namespace

TlsSettings TlsSettings::From(const CConfigFile& config) {
    TlsSettings s = ReadSettings(config, kTlsKeys);
    s.certificateFile = ConfigPath(s.certificateFile);
    s.keyFile = ConfigPath(s.keyFile);
    // Only an absent key takes this default, so an explicit RequireTlsForAuth value stands even
    // when both files are named.
    if (!config.Has(kKeyRequireTlsForAuth)) s.requireTlsForAuth = s.Configured();
    return s;
}

void CTlsServer::Configure(const TlsSettings& settings) {
    settings_ = settings;
    if (!settings_.Configured()) return;
    // The stamps are taken before the load, so a pair that fails here is not tried again by Reload
    // until a file changes.
    loadedStamps_ = Stamps();
    auto context = Load();
    // The lock covers only the swap; Load parses the files outside it, so Context() callers are
    // not held up meanwhile.
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
}

void CTlsServer::Reload() {
    if (!settings_.Configured()) return;
    const auto stamps = Stamps();
    if (stamps == loadedStamps_) return;
    // Recorded whether or not the load succeeds, so a bad pair is logged once per change rather
    // than at every reload.
    loadedStamps_ = stamps;
    auto context = Load();
    if (context == nullptr) {
        // With no context in use there is nothing kept, so this extra entry is written only when
        // an older pair goes on serving.
        if (Context() != nullptr) ServiceLog().LogError(kLogTlsKeptOld);
        return;
    }
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
}

std::shared_ptr<const CTlsContext> CTlsServer::Context() const {
    std::lock_guard lock(mutex_);
    // A session holds its own copy of the pointer, so its context stays alive after a reload
    // replaces context_.
    return context_;
}

std::pair<TlsFileStamp, TlsFileStamp> CTlsServer::Stamps() const {
    auto stamp = [](const std::string& path) {
        TlsFileStamp s;
        struct stat info {};
        // A missing file keeps size -1 and zero ids, so a file appearing or vanishing differs from
        // its stamp and counts as a change.
        if (::stat(path.c_str(), &info) != 0) return s;
        s.device = info.st_dev;
        s.inode = info.st_ino;
        s.size = info.st_size;
        s.changed = info.st_ctim.tv_sec;
        s.changedNs = info.st_ctim.tv_nsec;
        return s;
    };
    return {stamp(settings_.certificateFile), stamp(settings_.keyFile)};
}

std::shared_ptr<const CTlsContext> CTlsServer::Load() const {
    const std::string& certificate = settings_.certificateFile;
    const std::string& key = settings_.keyFile;
    if (!CanRead(certificate) || !CanRead(key)) return nullptr;
    struct stat info {};
    // Any group or other permission bit on the key makes the pair unusable.
    if (::stat(key.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ServiceLog().LogError(Format(kLogTlsKeyExposed, key));
        return nullptr;
    }
    // The key file must be owned by root or by the effective user of the service.
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        ServiceLog().LogError(Format(kLogTlsKeyOwner, key));
        return nullptr;
    }
    TlsLoadFault fault = TlsLoadFault::None;
    std::string reason;
    auto context = CTlsContext::Server(certificate, key, fault, reason);
    switch (fault) {
        case TlsLoadFault::None:
            ServiceLog().LogInfo(Format(kLogTlsLoaded, certificate));
            break;
        case TlsLoadFault::Certificate:
            ServiceLog().LogError(Format(kLogTlsBadCertificate, certificate, reason));
            break;
        case TlsLoadFault::Key:
            ServiceLog().LogError(Format(kLogTlsBadKey, key, reason));
            break;
        case TlsLoadFault::Mismatch:
            ServiceLog().LogError(Format(kLogTlsMismatch, key));
            break;
        case TlsLoadFault::Expired:
            ServiceLog().LogError(Format(kLogTlsExpired, certificate));
            break;
        case TlsLoadFault::NotYetValid:
            ServiceLog().LogError(Format(kLogTlsNotYetValid, certificate));
            break;
    }
    return context;
}

// The handshake's reason and the peer's address and port go into one warning.
bool StartImplicitTls(CSyncSocket& connection, const CTlsServer& tls) {
    std::string reason;
    if (connection.StartServerTls(tls.Context(), reason)) return true;
    std::string address;
    int port = 0;
    connection.GetPeerAddress(address, port);
    ServiceLog().LogWarning(Format(kLogTlsHandshakeFailed, address, port, reason));
    return false;
}

}  // namespace qv
