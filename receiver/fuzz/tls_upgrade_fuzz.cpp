// libFuzzer target: the change of an SMTP session (STARTTLS) or a POP3 session (STLS) from
// clear text to TLS, over a real loopback connection with a real TLS client.
//
// Input: one control byte, the clear-text bytes, the separator "\n==TLS==\n", the bytes for
// after the handshake. Control byte: bit 0 picks POP3 over SMTP; bit 1 makes the client send
// the second part raw in place of a ClientHello; the other bits cut the clear-text bytes into
// receives of 1 to 64 bytes, so that whatever follows STARTTLS in the same receive is what a
// client pipelined after it.
//
// Before TLS the session's receives are fed from the input and its replies dropped. From the
// connect on, the client thread waits in its handshake; once the session has started TLS, it
// sends the second part over TLS, closes and reads until the server is done. A session that
// never starts TLS ends with the clear-text bytes, and the client's handshake fails.
//
// After the change the server speaks only when spoken to: a reply before its first receive
// over TLS answers bytes that came in clear text, and the target stops on it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "Pop3Session.h"
#include "ReceiverContext.h"
#include "SmtpSession.h"
#include "TempDir.h"
#include "accounts/LoginFailures.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "net/ServerSocket.h"
#include "tls/TlsCertificate.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "\n==TLS==\n";
// The client writes everything before it reads: the replies to this much input fit into the
// connection's buffers, so neither side waits for the other.
constexpr std::size_t kMaxInput = 16384;
constexpr int kTimeoutSeconds = 5;
constexpr const char* kHostName = "fuzz.example";

// The server's end of the connection (see the file header).
class CUpgradeSocket : public qv::CServerSocket {
  public:
    CUpgradeSocket(std::string_view clearText, std::size_t pieceSize)
        : clearText_(clearText), pieceSize_(pieceSize) {}

    ssize_t Receive(void* buffer, size_t length, int flags) override {
        if (IsTls()) {
            tlsReceived_ = true;
            return CServerSocket::Receive(buffer, length, flags);
        }
        const std::size_t count = std::min({length, clearText_.size(), pieceSize_});
        std::memcpy(buffer, clearText_.data(), count);
        clearText_.remove_prefix(count);
        return static_cast<ssize_t>(count);  // 0 once the input is used up: peer closed
    }

    ssize_t Send(const void* buffer, size_t length, int flags) override {
        if (!IsTls()) return static_cast<ssize_t>(length);
        if (!tlsReceived_) {
            std::fprintf(stderr, "reply over TLS before any command over TLS: %.*s\n",
                         static_cast<int>(length), static_cast<const char*>(buffer));
            std::abort();
        }
        return CServerSocket::Send(buffer, length, flags);
    }

  private:
    std::string_view clearText_;
    std::size_t pieceSize_;
    bool tlsReceived_ = false;
};

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One account (bob, with a message) and one domain; Hollin and Pellar with a certificate, so
// that they offer STARTTLS and STLS and take logins only over TLS; a loopback listener.
struct FuzzWorld {
    qv::test::TempDir dir;
    fs::path root{dir.Path()};
    qv::hollin::ReceiverContext smtp;
    std::shared_ptr<qv::CTlsServer> pop3 = std::make_shared<qv::CTlsServer>();
    qv::CSyncSocket listener;
    sockaddr_in address{};
    SSL_CTX* client = nullptr;

    FuzzWorld() {
        fs::create_directories(root / "spool" / "bob");
        fs::create_directories(root / "queue");
        WriteFile(root / "spool" / "bob" / "password", "secret\n");
        WriteFile(root / "domains", "example.org\n");
        qv::ServiceLog().SetCapture([](qv::LogLevel, const std::string&) {});
        // The client's writes to a connection the session has closed fail rather than end us.
        ::signal(SIGPIPE, SIG_IGN);
        ::setenv(qv::kLoginDelayVariable, "0", 1);  // failed logins are not slowed here
        const std::string certificate = (root / "server.crt").string();
        const std::string key = (root / "server.key").string();
        std::string reason;
        if (!qv::WriteSelfSignedCertificate({kHostName}, certificate, key, reason)) Fail(reason);
        qv::CConfigFile config;
        config.LoadFromText("QueueDir: " + (root / "queue").string() +
                            "\nTlsCertificate: " + certificate + "\nTlsKey: " + key + "\n");
        smtp.Configure(qv::hollin::ReceiverSettings::From(config));
        smtp.accounts.Load((root / "spool").string());
        smtp.domains.LoadFile((root / "domains").string());
        smtp.tls.Configure(config);
        pop3->Configure(config);
        if (smtp.tls.Context() == nullptr || pop3->Context() == nullptr) Fail("no TLS context");
        if (!listener.CreateAndBind(0, SOCK_STREAM, "127.0.0.1") || !listener.Listen(8)) {
            Fail("no listener");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener.Handle(), reinterpret_cast<sockaddr*>(&address), &length);
        client = SSL_CTX_new(TLS_client_method());  // takes any certificate, as an MX peer does
    }
    ~FuzzWorld() { SSL_CTX_free(client); }
    FuzzWorld(const FuzzWorld&) = delete;
    FuzzWorld& operator=(const FuzzWorld&) = delete;

    [[noreturn]] static void Fail(const std::string& what) {
        std::fprintf(stderr, "tls_upgrade_fuzz: %s\n", what.c_str());
        std::exit(1);
    }

    // A session may have taken bob's message away at its QUIT, or queued mail.
    void Restore() {
        const fs::path message = root / "spool" / "bob" / "1.eml";
        if (!fs::exists(message)) WriteFile(message, "Subject: one\r\n\r\nbody\r\n");
        for (const auto& entry : fs::directory_iterator(root / "queue")) fs::remove(entry);
    }
};

FuzzWorld& World() {
    static FuzzWorld world;
    return world;
}

// Small writes leave at once: with Nagle's wait against the peer's delayed acknowledgement,
// a reply in two writes would cost 40 ms.
bool NoDelay(int fd) {
    const int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// The client's side of the connection after the connect.
void RunClient(int fd, SSL_CTX* context, bool rawBytes, std::string_view afterTls) {
    if (rawBytes) {
        // Written before the server reads, so that the handshake meets them as its ClientHello.
        (void)::send(fd, afterTls.data(), afterTls.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        return;
    }
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context), SSL_free);
    SSL_set_fd(ssl.get(), fd);
    SSL_set_tlsext_host_name(ssl.get(), kHostName);
    if (SSL_connect(ssl.get()) != 1) return;  // the session did not start TLS
    if (!afterTls.empty() &&
        SSL_write(ssl.get(), afterTls.data(), static_cast<int>(afterTls.size())) <= 0) {
        return;
    }
    SSL_shutdown(ssl.get());
    char sink[4096];
    while (SSL_read(ssl.get(), sink, sizeof sink) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    FuzzWorld& world = World();
    world.Restore();
    const std::uint8_t control = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = input.find(kSeparator);
    const std::string_view clearText = input.substr(0, split);
    const std::string_view afterTls = split == std::string_view::npos
                                          ? std::string_view()
                                          : input.substr(split + kSeparator.size());

    const int clientFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (clientFd < 0 || !NoDelay(clientFd) ||
        ::connect(clientFd, reinterpret_cast<const sockaddr*>(&world.address),
                  sizeof world.address) != 0) {
        FuzzWorld::Fail("cannot connect");
    }
    CUpgradeSocket server(clearText, 1 + (control >> 2) % 64);
    if (!world.listener.Accept(server, nullptr, nullptr) || !NoDelay(server.Handle())) {
        FuzzWorld::Fail("cannot accept");
    }
    server.SetReceiveTimeout(kTimeoutSeconds);
    server.SetSendTimeout(kTimeoutSeconds);
    std::thread client(RunClient, clientFd, world.client, (control & 2) != 0, afterTls);
    if ((control & 1) != 0) {
        qv::pellar::CPop3Session(server, (world.root / "spool").string(), world.pop3).Run();
    } else {
        qv::hollin::CSmtpSession(server, world.smtp).Run();
    }
    server.Close();  // a client still in its handshake learns that none is coming
    client.join();
    ::close(clientFd);
    return 0;
}
