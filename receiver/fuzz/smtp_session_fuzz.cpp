// libFuzzer target: the input is everything a client sends on one SMTP connection, received
// in pieces whose size the first byte chooses (its top bit: a service with TLS configured);
// the replies are thrown away.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "ReceiverContext.h"
#include "SmtpSession.h"
#include "accounts/LoginFailures.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "net/ServerSocket.h"
#include "tls/TlsCertificate.h"

namespace {

namespace fs = std::filesystem;

class CFeedSocket : public qv::CServerSocket {
  public:
    CFeedSocket(std::string_view input, std::size_t pieceSize)
        : input_(input), pieceSize_(pieceSize) {}

    ssize_t Receive(void* buffer, size_t length, int /*flags*/) override {
        const std::size_t count = std::min({length, input_.size(), pieceSize_});
        std::memcpy(buffer, input_.data(), count);
        input_.remove_prefix(count);
        return static_cast<ssize_t>(count);  // 0 once the input is used up: peer closed
    }
    ssize_t Send(const void* /*buffer*/, size_t length, int /*flags*/) override {
        return static_cast<ssize_t>(length);
    }

  private:
    std::string_view input_;
    std::size_t pieceSize_;
};

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A configuration with one account, one local domain, an alias and a block list, and a queue
// directory that is emptied after every input; the second context also has a certificate, so
// that EHLO offers STARTTLS and AUTH waits for TLS (a handshake on the fed connection fails).
struct FuzzWorld {
    fs::path root;
    std::shared_ptr<qv::hollin::ReceiverContext> context;
    std::shared_ptr<qv::hollin::ReceiverContext> tlsContext;
};

std::shared_ptr<qv::hollin::ReceiverContext> MakeContext(const fs::path& root,
                                                         const std::string& extraConfig) {
    qv::CConfigFile config;
    config.LoadFromText(
        "MaxSize: 2\nMaxRecipients: 5\nMaskDomain: mask.example\n"
        "QueueDir: " +
        (root / "queue").string() + "\n" + extraConfig);
    auto context = std::make_shared<qv::hollin::ReceiverContext>();
    context->Configure(qv::hollin::ReceiverSettings::From(config));
    context->accounts.Load((root / "spool").string());
    context->domains.LoadFile((root / "domains").string());
    context->aliases.LoadFile((root / "aliases").string());
    context->blocks.LoadFile((root / "blocklist").string());
    context->tls.Configure(config);
    return context;
}

FuzzWorld& World() {
    static FuzzWorld world = [] {
        FuzzWorld w;
        std::string pattern = (fs::temp_directory_path() / "hollin-fuzz-XXXXXX").string();
        w.root = mkdtemp(pattern.data());
        fs::create_directories(w.root / "spool" / "bob");
        fs::create_directories(w.root / "queue");
        WriteFile(w.root / "spool" / "bob" / "password", "secret\n");
        WriteFile(w.root / "domains", "example.org\n");
        WriteFile(w.root / "aliases", "postmaster: bob\n");
        WriteFile(w.root / "blocklist", "spam@bad.example\nblocked.host\n");
        qv::ServiceLog().SetCapture([](qv::LogLevel, const std::string&) {});
        ::setenv(qv::kLoginDelayVariable, "0", 1);  // failed logins are not slowed here
        const std::string certificate = (w.root / "server.crt").string();
        const std::string key = (w.root / "server.key").string();
        std::string reason;
        qv::WriteSelfSignedCertificate({"fuzz.example"}, certificate, key, reason);
        w.context = MakeContext(w.root, "");
        w.tlsContext =
            MakeContext(w.root, "TlsCertificate: " + certificate + "\nTlsKey: " + key + "\n");
        return w;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzWorld& world = World();
    const std::size_t pieceSize = 1 + data[0] % 64;
    const bool withTls = (data[0] & 0x80) != 0;
    CFeedSocket socket(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                       pieceSize);
    qv::hollin::CSmtpSession session(socket, withTls ? *world.tlsContext : *world.context);
    session.Run();
    for (const auto& entry : fs::directory_iterator(world.root / "queue")) fs::remove(entry);
    return 0;
}
