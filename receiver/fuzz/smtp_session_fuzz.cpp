// libFuzzer target: the input is everything a client sends on one SMTP connection, received
// in pieces whose size the first byte chooses; the replies are thrown away.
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

#include "ConfigFile.h"
#include "LoginFailures.h"
#include "ReceiverContext.h"
#include "ServerSocket.h"
#include "ServiceLog.h"
#include "SmtpSession.h"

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
// directory that is emptied after every input.
struct FuzzWorld {
    fs::path root;
    std::shared_ptr<qv::hollin::ReceiverContext> context;
};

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
        qv::CConfigFile config;
        config.LoadFromText(
            "MaxSize: 2\nMaxRecipients: 5\nMaskDomain: mask.example\n"
            "QueueDir: " +
            (w.root / "queue").string() + "\n");
        w.context = std::make_shared<qv::hollin::ReceiverContext>();
        w.context->Configure(qv::hollin::ReceiverSettings::From(config));
        w.context->accounts.Load((w.root / "spool").string());
        w.context->domains.LoadFile((w.root / "domains").string());
        w.context->aliases.LoadFile((w.root / "aliases").string());
        w.context->blocks.LoadFile((w.root / "blocklist").string());
        qv::ProcessLog().SetCapture([](qv::LogLevel, const std::string&) {});
        ::setenv(qv::kLoginDelayVariable, "0", 1);  // failed logins are not slowed here
        return w;
    }();
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FuzzWorld& world = World();
    const std::size_t pieceSize = 1 + data[0] % 64;
    CFeedSocket socket(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
                       pieceSize);
    qv::hollin::CSmtpSession session(socket, *world.context);
    session.Run();
    for (const auto& entry : fs::directory_iterator(world.root / "queue")) fs::remove(entry);
    return 0;
}
