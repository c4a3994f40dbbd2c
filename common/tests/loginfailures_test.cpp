// Failed logins: the warning line, the growing waits, and a hang-up that ends a wait.
#include "accounts/LoginFailures.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/ServiceLog.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A connected pair over loopback: `server` is the accepted side a session would hold.
class LoginFailuresTest : public ::testing::Test {
  protected:
    // Builds a connected TCP pair on loopback. Binding port 0 lets the kernel choose a free port,
    // which `getsockname` then reports for the connect. The second `getsockname` reads the
    // client's own port, because the warning line names the peer's port.
    void SetUp() override {
        ASSERT_TRUE(listener_.Create(SOCK_STREAM));
        ASSERT_TRUE(listener_.Bind(0, "127.0.0.1"));
        ASSERT_TRUE(listener_.Listen(1));
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(listener_.Handle(), reinterpret_cast<sockaddr*>(&address), &length);
        ASSERT_TRUE(client.Create(SOCK_STREAM));
        ASSERT_TRUE(client.Connect("127.0.0.1", ntohs(address.sin_port)));
        ASSERT_TRUE(listener_.Accept(server, nullptr, nullptr));
        ::getsockname(client.Handle(), reinterpret_cast<sockaddr*>(&address), &length);
        clientPort = ntohs(address.sin_port);
        // Only warnings are captured. Each failed login is expected to produce exactly one.
        ServiceLog().SetCapture([this](LogLevel level, const std::string& text) {
            if (level == LogLevel::Warning) warnings.push_back(text);
        });
    }
    // Clears the capture so later logging cannot call into this fixture's `warnings` after it is
    // destroyed.
    void TearDown() override { ServiceLog().SetCapture(nullptr); }

    CSyncSocket client;
    CSyncSocket server;
    int clientPort = 0;
    std::vector<std::string> warnings;

  private:
    CSyncSocket listener_;
};

TEST_F(LoginFailuresTest, EveryFailureIsLoggedAndTheWaitsDoubleUpToEightTimesTheFirst) {
    CLoginFailures failures(milliseconds(20));
    // `NextDelay` is the wait the next `Record` will take before returning. It is zero for the
    // first failure, then 20 ms, and doubles per failure until it reaches eight times 20 ms, which
    // is 160 ms, and stays there.
    for (const int wait : {0, 20, 40, 80, 160, 160}) {
        EXPECT_EQ(milliseconds(wait), failures.NextDelay());
        const Clock::time_point start = Clock::now();
        failures.Record(server, "bob");
        EXPECT_GE(Clock::now() - start, milliseconds(wait));
    }
    const std::string line = "authentication failed from 127.0.0.1 port " +
                             std::to_string(clientPort) + " for user <bob>";
    EXPECT_EQ(std::vector<std::string>(6, line), warnings);
}

// With a 30-second wait pending, closing the client must wake the second `Record` early, well
// under the 2-second bound. Both failures are still logged.
TEST_F(LoginFailuresTest, AClientThatHangsUpEndsTheWait) {
    CLoginFailures failures(milliseconds(30000));
    failures.Record(server, "bob");
    client.Close();
    const Clock::time_point start = Clock::now();
    failures.Record(server, "bob");
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_EQ(2U, warnings.size());
}

TEST(LoginFailures, TheFirstWaitIsOneSecondUnlessTheVariableGivesANumber) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 1000}, {"250", 250}, {"0", 0}, {"-5", 1000}, {"", 1000}, {"9x", 1000}};
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            ::unsetenv(kLoginDelayVariable);
        } else {
            ::setenv(kLoginDelayVariable, c.value, 1);
        }
        EXPECT_EQ(milliseconds(c.expected), FirstLoginDelay()) << (c.value ? c.value : "unset");
    }
    ::unsetenv(kLoginDelayVariable);
}

TEST(LoginFailures, AccountNamesAreLoggedOnOneLineOfBoundedLength) {
    EXPECT_EQ("bob", LoggableAccountName("bob"));
    EXPECT_EQ("j\xC3\xB6rg", LoggableAccountName("j\xC3\xB6rg"));
    // CR, LF, DEL and NUL each become "?", while UTF-8 bytes above 127 pass unchanged. The
    // 5000-character name below is cut to 64 characters.
    EXPECT_EQ("a??b?c?", LoggableAccountName(std::string("a\r\nb\x7f"
                                                         "c\0",
                                                         7)));
    EXPECT_EQ(std::string(64, 'x'), LoggableAccountName(std::string(5000, 'x')));
}

}  // namespace
}  // namespace qv
