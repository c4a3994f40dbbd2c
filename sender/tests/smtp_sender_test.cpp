// CSmtpSender against an in-process peer: whole replies, and time-outs on a peer that is
// silent or never finishes its reply.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "SmtpSender.h"

namespace qv::sendle {
namespace {

using namespace std::chrono_literals;

// A one-connection peer on 127.0.0.1 that runs `script` on the accepted socket.
class ScriptedPeer {
  public:
    // The zeroed address has port 0, so bind takes any free loopback port and getsockname reads
    // back the one chosen; if bind fails the port stays 0 and no thread starts.
    explicit ScriptedPeer(const std::function<void(int)>& script) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 1);
        // The script is captured by copy; exactly one connection is accepted and closed once the
        // script returns.
        thread_ = std::thread([this, script] {
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            script(connection);
            close(connection);
        });
    }
    ~ScriptedPeer() {
        // done_ is set first so the scripts' waiting loops end; shutdown on the listener wakes an
        // accept that no client reached, and the join comes before the listener is closed.
        done_ = true;
        shutdown(listener_, SHUT_RDWR);
        Wait();
        close(listener_);
    }
    // Waits until the script has run to its end.
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    // Copies are deleted because the thread holds this object's address.
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }
    bool Done() const { return done_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

void SendText(int fd, std::string_view text) {
    // MSG_NOSIGNAL keeps a send to a closed connection from raising SIGPIPE in the test process;
    // the result is ignored.
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// All four time limits are one second, which keeps each time-out test to about a second.
constexpr CSmtpTimeouts kShort{1s, 1s, 1s, 1s};

TEST(SendleCSmtpSender, SilentPeerTimesOut) {
    ScriptedPeer peer([&](int) {
        while (!peer.Done()) std::this_thread::sleep_for(10ms);
    });
    CSmtpSender smtp(kShort);
    ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port()));
    // No greeting within the limit: ReadGreeting returns 0 and no reply text is kept.
    EXPECT_EQ(0, smtp.ReadGreeting());
    EXPECT_EQ("", smtp.LastReply());
}

TEST(SendleCSmtpSender, TricklingReplyEndsAtTheDeadline) {
    // A byte every 100 ms never completes the line: the whole reply has one time limit.
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "220 ready\r\n");
        while (!peer.Done()) {
            // A single digit every 100 ms keeps bytes arriving but never finishes a line, so only
            // one limit for the whole reply, not one per read, can end the wait.
            SendText(fd, "2");
            std::this_thread::sleep_for(100ms);
        }
    });
    CSmtpSender smtp(kShort);
    ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port()));
    EXPECT_EQ(220, smtp.ReadGreeting());
    EXPECT_FALSE(smtp.Helo());
    EXPECT_EQ("220 ready\r\n", smtp.LastReply());  // the unreadable reply keeps the last one
}

TEST(SendleCSmtpSender, PeerThatStopsReadingDataTimesOut) {
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "220 ready\r\n");
        char buffer[256];
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        SendText(fd, "354 go ahead\r\n");
        while (!peer.Done()) std::this_thread::sleep_for(10ms);  // reads nothing more
    });
    CSmtpSender smtp(kShort);
    ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port()));
    EXPECT_EQ(220, smtp.ReadGreeting());
    // 64 MiB is far more than the socket buffers hold, so sending blocks once the peer stops
    // reading; Data must give up at the limit instead of hanging.
    const std::string message(64 * 1024 * 1024, 'x');
    EXPECT_FALSE(smtp.Data(message));
    EXPECT_EQ("354 go ahead\r\n", smtp.LastReply());
}

TEST(SendleCSmtpSender, EndlessReplyIsRefusedWithBoundedMemory) {
    ScriptedPeer peer([&](int fd) {
        const std::string block(4096, 'x');
        // A first line that never ends, fed in 4096-byte blocks.
        SendText(fd, "220-");
        while (!peer.Done()) SendText(fd, block);
    });
    // Thirty-second limits mean the refusal has to come from a size bound on the pending reply,
    // not from a time-out.
    CSmtpSender smtp(CSmtpTimeouts{30s, 30s, 30s, 30s});
    ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port()));
    EXPECT_EQ(0, smtp.ReadGreeting());
}

TEST(SendleCSmtpSender, ReplyAndDataStepsFollowTheCodes) {
    std::string received;
    ScriptedPeer peer([&](int fd) {
        SendText(fd, "220 ready\r\n");
        char buffer[4096];
        const char* replies[] = {"250 ok\r\n", "251 forwarded\r\n", "354 go\r\n", "250 queued\r\n",
                                 "221 bye\r\n"};
        for (const char* reply : replies) {
            // The peer answers once per recv, which relies on each command arriving in a single
            // read.
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            received.append(buffer, static_cast<std::size_t>(got));
            SendText(fd, reply);
        }
    });
    CSmtpSender smtp(kShort);
    ASSERT_TRUE(smtp.Connect("127.0.0.1", peer.Port()));
    EXPECT_EQ(220, smtp.ReadGreeting());
    // An empty sender is sent as "MAIL From: <>", and 251 counts as a success for RCPT.
    EXPECT_TRUE(smtp.MailFrom(""));
    EXPECT_TRUE(smtp.RcptTo("a@b"));
    EXPECT_TRUE(smtp.Data("Subject: x\r\n\r\nbody\r\n.\r\n"));
    EXPECT_TRUE(smtp.Quit());
    // Joining the peer thread makes sure `received` holds everything before it is compared.
    peer.Wait();
    EXPECT_EQ("MAIL From: <>\r\nRCPT To: <a@b>\r\nDATA\r\nSubject: x\r\n\r\nbody\r\n.\r\nQUIT\r\n",
              received);
}

}  // namespace
}  // namespace qv::sendle
