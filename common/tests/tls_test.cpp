// TLS under the blocking sockets: handshakes that fail or time out, the checks on certificate
// and key files, and reloads when the files change.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TlsFixture.h"
#include "net/ListenSocket.h"
#include "net/ServerSocket.h"
#include "service/RuntimeTexts.h"
#include "store/MessageBuffer.h"
#include "text/Format.h"
#include "tls/TlsCertificate.h"
#include "tls/TlsServer.h"

namespace qv {
namespace {

using test::KeyPair;
using test::LogCapture;
using test::MakePair;
using test::ServerContext;
using test::TempDir;
using test::TlsConnection;

TEST_F(TlsConnection, ClientsThatStallOrSpeakPlainTextEndTheHandshake) {
    struct Case {
        const char* name;
        std::string sent;  // before waiting; nothing: the client stays silent
        const char* reason;
    };
    // The silent client must hit the handshake time-out. The plain-text client fails for a reason
    // this test does not pin.
    const Case cases[] = {
        {"silent client", "", "handshake timed out"},
        {"plain-text client", "EHLO plain\r\n", nullptr},
    };
    const auto context = ServerContext(pair_);
    for (const Case& c : cases) {
        std::string reason;
        bool started = true;
        CSyncSocket client;
        Connect(client);
        ASSERT_TRUE(listener_.AcceptConnection(
            [&](CServerSocket& connection) {
                started = connection.StartServerTls(context, reason);
            },
            AcceptTexts{nullptr, nullptr, LogLevel::Error}));
        const auto start = std::chrono::steady_clock::now();
        if (!c.sent.empty()) client.Send(std::string_view(c.sent));
        char byte = 0;
        client.Receive(&byte, 1);  // returns when the server gives up
        while (ActiveSessionCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(started) << c.name;
        if (c.reason != nullptr) {
            EXPECT_EQ(c.reason, reason) << c.name;
        }
        // Each case must end within four seconds, which bounds how long the server waits for a
        // handshake.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name;
    }
}

TEST_F(TlsConnection, AVerifyingClientRefusesAnUnknownIssuer) {
    CSyncSocket client;
    Connect(client);
    AcceptOverTls();
    std::string reason;
    // A verifying client refuses the server's certificate because its issuer is unknown, and the
    // socket stays plain afterwards.
    EXPECT_FALSE(client.StartClientTls(CTlsContext::Client(true), "mail.example", reason));
    EXPECT_NE(std::string::npos, reason.find("certificate not verified")) << reason;
    EXPECT_FALSE(client.IsTls());
}

TEST(TlsServer, UnusableFilesAreLoggedByNameAndTheServiceGoesOnWithoutTls) {
    TempDir dir;
    const KeyPair good = MakePair(dir, "good");
    const KeyPair other = MakePair(dir, "other");
    const KeyPair expired = MakePair(dir, "expired", -40, 30);
    const std::string exposed = dir / "exposed.key";
    std::filesystem::copy_file(good.key, exposed);
    ::chmod(exposed.c_str(), 0644);
    const std::string foreign = dir / "foreign.key";
    std::filesystem::copy_file(good.key, foreign);
    // Changing a file's owner succeeds only with root rights, so the wrong-owner case is added
    // only when it worked.
    const bool chowned = ::chown(foreign.c_str(), 12345, 12345) == 0;  // as root only
    const std::string missing = dir / "missing.key";
    const std::string garbage = dir.Write("garbage.crt", "not a certificate\n");

    struct Case {
        std::string certificate;
        std::string key;
        std::string logged;  // the start of the one entry
    };
    std::vector<Case> cases = {
        {good.certificate, good.key, Format(kLogTlsLoaded, good.certificate)},
        {good.certificate, missing, "TLS file '" + missing + "' cannot be read ("},
        {good.certificate, exposed, Format(kLogTlsKeyExposed, exposed)},
        {good.certificate, other.key, Format(kLogTlsMismatch, other.key)},
        {expired.certificate, expired.key, Format(kLogTlsExpired, expired.certificate)},
        {garbage, good.key, "TLS certificate file '" + garbage + "' is not usable ("},
    };
    if (chowned) cases.push_back({good.certificate, foreign, Format(kLogTlsKeyOwner, foreign)});
    LogCapture log;
    for (const Case& c : cases) {
        CConfigFile config;
        config.LoadFromText("TlsCertificate: " + c.certificate + "\nTlsKey: " + c.key + "\n");
        CTlsServer server;
        server.Configure(config);
        // Only the good certificate with its own key gives a context. Every other case logs one
        // entry and leaves the server without TLS instead of failing.
        const bool usable = c.key == good.key && c.certificate == good.certificate;
        EXPECT_EQ(usable, server.Context() != nullptr) << c.logged;
        // Requiring TLS for authentication stays on whenever both files are configured, even when
        // they could not be loaded.
        EXPECT_TRUE(server.Settings().requireTlsForAuth);
        const auto entries = log.Take();
        ASSERT_EQ(1U, entries.size()) << c.logged;
        // rfind from position 0 returning 0 means the entry starts with the expected text.
        EXPECT_EQ(0U, entries[0].rfind(c.logged, 0)) << entries[0];
    }
}

TEST(TlsServer, WithoutKeysNothingChangesAndRelativePathsAreUnderTheConfigDirectory) {
    CConfigFile none;
    CTlsServer plain;
    plain.Configure(none);
    EXPECT_FALSE(plain.Settings().Configured());
    EXPECT_FALSE(plain.Settings().requireTlsForAuth);
    // Without TLS files, authentication is allowed on a plain connection.
    EXPECT_TRUE(plain.AllowsAuth(false));
    EXPECT_EQ(nullptr, plain.Context());

    ::setenv(kConfigDirVariable, "/etc/qv", 1);
    CConfigFile relative;
    relative.LoadFromText("TlsCertificate: a.crt\nTlsKey: /k/a.key\nRequireTlsForAuth: 0\n");
    // A relative certificate path is joined to the config directory; the absolute key path is kept
    // as it is.
    EXPECT_EQ("/etc/qv/a.crt", TlsSettings::From(relative).certificateFile);
    EXPECT_EQ("/k/a.key", TlsSettings::From(relative).keyFile);
    EXPECT_FALSE(TlsSettings::From(relative).requireTlsForAuth);
    ::unsetenv(kConfigDirVariable);
}

TEST(TlsServer, AChangedPairIsTakenAtReloadAndABadOneKeepsTheOldContext) {
    TempDir dir;
    const KeyPair pair = MakePair(dir, "live");
    CConfigFile config;
    config.LoadFromText("TlsCertificate: " + pair.certificate + "\nTlsKey: " + pair.key + "\n");
    LogCapture log;
    CTlsServer server;
    server.Configure(config);
    const auto first = server.Context();
    ASSERT_NE(nullptr, first);
    server.Reload();  // unchanged files are not read again
    EXPECT_EQ(first, server.Context());

    // New files under the same names count as a change, so the next reload builds a new context.
    MakePair(dir, "live");  // new files under the same names
    server.Reload();
    const auto second = server.Context();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);

    std::filesystem::remove(pair.key);
    // Earlier entries are taken first, so only the reload's two entries are counted.
    log.Take();
    server.Reload();
    EXPECT_EQ(second, server.Context());
    const auto entries = log.Take();
    ASSERT_EQ(2U, entries.size());
    // A failed reload keeps the previous context, and its second entry reports that.
    EXPECT_EQ(kLogTlsKeptOld, entries[1]);
}

}  // namespace
}  // namespace qv
