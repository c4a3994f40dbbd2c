// TLS test helpers: self-signed key pairs, a captured process log and a loopback listener whose
// accepted connections a test serves itself.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackListener.h"
#include "TempDir.h"
#include "log/ServiceLog.h"
#include "tls/TlsCertificate.h"
#include "tls/TlsChannel.h"

namespace qv::test {

// A certificate and key pair in a temporary directory.
struct KeyPair {
    std::string certificate;
    std::string key;
};

inline KeyPair MakePair(const TempDir& dir, const std::string& stem, int validFromDays = 0,
                        int validDays = 30) {
    KeyPair pair{dir / (stem + ".crt"), dir / (stem + ".key")};
    std::string reason;
    EXPECT_TRUE(WriteSelfSignedCertificate({"mail.example", validDays, validFromDays},
                                           pair.certificate, pair.key, reason))
        << reason;
    return pair;
}

// Captures the process log for the length of a test.
class LogCapture {
  public:
    LogCapture() {
        ServiceLog().SetCapture([this](LogLevel, const std::string& message) {
            std::lock_guard lock(mutex_);
            log_.push_back(message);
        });
    }
    ~LogCapture() { ServiceLog().SetCapture(nullptr); }
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(log_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> log_;
};

inline std::shared_ptr<const CTlsContext> ServerContext(const KeyPair& pair) {
    TlsLoadFault fault = TlsLoadFault::None;
    std::string reason;
    auto context = CTlsContext::Server(pair.certificate, pair.key, fault, reason);
    EXPECT_NE(nullptr, context) << reason;
    return context;
}

// A listener on loopback (receive time-out 1 s) with a server key pair; each test accepts and
// serves its connections itself.
class TlsConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        pair_ = MakePair(dir_, "server");
        ListenOnLoopback(listener_, "Timeout: 1\n", port_);
    }
    void TearDown() override {
        listener_.Close();
        WaitForNoSessions();
    }

    // Accepts the next connection and, once the server side of TLS has started on it, serves it
    // with `body` (a failed handshake ends the connection).
    void AcceptOverTls(const std::function<void(CServerSocket&)>& body = {}) {
        ASSERT_TRUE(listener_.AcceptConnection(
            [context = ServerContext(pair_), body](CServerSocket& connection) {
                std::string reason;
                if (!connection.StartServerTls(context, reason)) return;
                if (body) body(connection);
            },
            AcceptTexts{nullptr, nullptr, LogLevel::Error}));
    }

    void Connect(CSyncSocket& client) {
        ASSERT_TRUE(client.Create(SOCK_STREAM));
        ASSERT_TRUE(client.Connect("127.0.0.1", port_));
        client.SetReceiveTimeout(5);
    }

    TempDir dir_;
    KeyPair pair_;
    CListenSocket listener_;
    int port_ = 0;
    LogCapture log_;
};

}  // namespace qv::test
