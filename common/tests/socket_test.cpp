// Sockets over loopback: binding, accepting onto session threads, time-out, peer info, ranges.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "LoopbackListener.h"
#include "accounts/AddressRanges.h"
#include "net/ListenSocket.h"
#include "net/SessionThread.h"
#include "service/RuntimeTexts.h"

namespace qv {
namespace {

using test::ListenOnLoopback;
using test::WaitForNoSessions;

TEST(AddressRanges, MatchesByNetworkAndMask) {
    struct Case {
        const char* address;
        std::vector<std::string> ranges;
        bool matches;
    };
    const std::vector<Case> cases{
        {"192.0.2.7", {"0.0.0.0/0.0.0.0"}, true},
        {"127.0.0.1", {"127.0.0.1/255.255.255.255"}, true},
        {"127.0.0.2", {"127.0.0.1/255.255.255.255"}, false},
        {"10.1.2.3", {"192.168.0.0/255.255.0.0", "10.0.0.0/255.0.0.0"}, true},
        {"10.1.2.3", {"10.0.0.0"}, false},  // no "/": skipped
        {"10.1.2.3", {}, false},
        {"255.255.255.255", {"junk/junk"}, true},  // invalid texts convert to all ones
        {"10.1.2.3", {"junk/255.0.0.0"}, false},
        {"10.1.2.3", {"10.0.0.0/255.0.0.0/8"}, false},  // mask text "255.0.0.0/8" is invalid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.matches, AddressInRanges(std::string(c.address), c.ranges)) << c.address;
        // The dotted-text and numeric overloads must agree; inet_addr gives the address in network
        // byte order.
        EXPECT_EQ(c.matches, AddressInRanges(::inet_addr(c.address), c.ranges)) << c.address;
    }
}

TEST(SyncSocket, BindTakesDottedAddressesOnly) {
    CSyncSocket socket;
    ASSERT_TRUE(socket.Create(SOCK_STREAM));
    EXPECT_FALSE(socket.Create(SOCK_STREAM));  // already open
    // Host names are not resolved: "localhost" is refused with the invalid-argument code.
    EXPECT_FALSE(socket.Bind(0, "localhost"));
    EXPECT_EQ(kWsaEinval, socket.LastError());
    EXPECT_TRUE(socket.Bind(0, "127.0.0.1"));
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(socket.CreateAndBind(0, SOCK_DGRAM));

    // A listener whose Interface is not a dotted address is not left open on a random port.
    CListenSocket listener;
    CConfigFile config;
    config.LoadFromText("Interface: localhost\nPort: 0\n");
    // Setup fails on the same non-dotted interface text and must close the socket it created.
    EXPECT_FALSE(listener.Setup(config, 25, 0));
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_FALSE(listener.Listen(5));
}

TEST(SyncSocket, ConnectReportsRefusalAsWinSockError) {
    CSyncSocket unused;
    // Binding and then closing yields a port on which nothing listens, so the connect below is
    // refused.
    ASSERT_TRUE(unused.CreateAndBind(0, SOCK_STREAM, "127.0.0.1"));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(unused.Handle(), reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    unused.Close();  // nothing listens there now
    CSyncSocket client;
    ASSERT_TRUE(client.Create(SOCK_STREAM));
    EXPECT_FALSE(client.Connect("127.0.0.1", port));
    // A refused connection is reported as the WinSock-style code 10061, not as errno.
    EXPECT_EQ(10061, client.LastError());
    EXPECT_EQ(-1, WinSockError(EPERM));  // no counterpart: "Unknown error."
}

// A listening socket on a free loopback port with the process log captured.
class Listening : public ::testing::Test {
  protected:
    void SetUp() override {
        // Session threads log concurrently with the test thread, so every access to the entries
        // goes through the mutex.
        ServiceLog().SetCapture([this](LogLevel, const std::string& message) {
            std::lock_guard lock(mutex_);
            log_.push_back(message);
        });
    }
    void TearDown() override {
        // The listener is closed and the sessions drained before the capture is dropped, so no
        // session thread logs into a capture that is gone.
        listener.Close();
        WaitForNoSessions();
        ServiceLog().SetCapture(nullptr);
    }

    void Listen(const std::string& configText) { ListenOnLoopback(listener, configText, port); }

    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

    CListenSocket listener;
    int port = 0;

  private:
    std::mutex mutex_;
    std::vector<std::string> log_;
};

TEST_F(Listening, AcceptedConnectionsRunTheirSessionOnAThreadOfTheirOwn) {
    Listen("");
    // With an empty configuration the session time-out is 300 seconds.
    EXPECT_EQ(300, listener.TimeoutSeconds());
    CSyncSocket client;
    ASSERT_TRUE(client.Create(SOCK_STREAM));
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    std::string clientAddress;
    int clientPort = 0;
    ASSERT_TRUE(client.GetPeerAddress(clientAddress, clientPort));  // the listener's side
    sockaddr_in own{};
    socklen_t length = sizeof own;
    ::getsockname(client.Handle(), reinterpret_cast<sockaddr*>(&own), &length);

    HostInfo peer;
    // AcceptConnection returns once the session is running on its own thread, which is why one
    // session is still active right after it.
    ASSERT_TRUE(listener.AcceptConnection([&](CServerSocket& connection) {
        connection.GetPeerInfo(peer);
        std::string line;
        if (connection.ReadCommandLine(line) == ReadResult::Ok) connection.SendText(line + "!\r\n");
    }));
    EXPECT_EQ(1, ActiveSessionCount());  // the session waits for the client's line
    client.Send(std::string_view("HELO x\r\n"));
    char reply[64] = {};
    // 9 bytes is "HELO x!" plus CR LF.
    ASSERT_EQ(9, client.Receive(reply, sizeof reply));
    EXPECT_EQ("HELO x!\r\n", std::string(reply, 9));
    EXPECT_EQ(0, client.Receive(reply, sizeof reply));  // the session closed the connection
    WaitForNoSessions();

    EXPECT_EQ("127.0.0.1", peer.address);
    EXPECT_EQ(ntohs(own.sin_port), peer.port);
    EXPECT_FALSE(peer.hostName.empty());
    // Only the accept is logged, with the client's own port as the listener sees it.
    const std::string accepted = "connection attempt from 127.0.0.1 port " +
                                 std::to_string(ntohs(own.sin_port)) + " accepted";
    EXPECT_EQ(std::vector<std::string>{accepted}, Log());
}

TEST_F(Listening, ASilentClientTimesOutAndItsSessionEnds) {
    Listen("Timeout: 1\n");
    CSyncSocket client;
    ASSERT_TRUE(client.Create(SOCK_STREAM));
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    ReadResult result = ReadResult::Ok;
    ASSERT_TRUE(listener.AcceptConnection(
        [&](CServerSocket& connection) {
            std::string line;
            result = connection.ReadCommandLine(line);
        },
        AcceptTexts{nullptr, nullptr, LogLevel::Error}));
    WaitForNoSessions();
    EXPECT_EQ(ReadResult::Failed, result);
    EXPECT_EQ(std::vector<std::string>{kLogReceiveTimedOut}, Log());
}

TEST_F(Listening, ClosingTheListenerFromAnotherThreadEndsABlockedAccept) {
    Listen("");
    std::thread closer([&] {
        // The delay lets the main thread block in accept before the listener is closed under it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        listener.Close();
    });
    EXPECT_FALSE(listener.AcceptConnection([](CServerSocket&) {}));
    closer.join();
    EXPECT_TRUE(Log().empty());  // a failed accept is not logged
}

TEST(HostInfo, LocalHostInfoNamesTheMachine) {
    HostInfo info;
    GetLocalHostInfo(info);
    char name[256] = {};
    // Passing one byte less than the buffer keeps a terminating NUL even for a name that fills it.
    ASSERT_EQ(0, ::gethostname(name, sizeof name - 1));
    EXPECT_EQ(name, info.machineName);
    EXPECT_FALSE(info.hostName.empty());
    in_addr parsed{};
    // The local address must parse as a dotted IPv4 address.
    EXPECT_EQ(1, ::inet_pton(AF_INET, info.address.c_str(), &parsed)) << info.address;
}

TEST(HostInfo, AddressesWithoutNamesLookUpAsUnknown) {
    EXPECT_EQ(kUnknownHost, LookupHostName("not an address"));
    EXPECT_EQ(kUnknownHost, LookupHostName("192.0.2.1"));  // TEST-NET: no reverse entry
}

}  // namespace
}  // namespace qv
