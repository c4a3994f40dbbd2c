// The session's sending: the replies of one command leave in one send, DATA and AUTH send
// their intermediate replies at once, and a failed send ends the session.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ConfigFile.h"
#include "ReceiverContext.h"
#include "ServiceLog.h"
#include "SmtpSession.h"

namespace qv::hollin {
namespace {

// Receives come from a script of pieces (then the peer closes); every send is recorded.
class CRecordingSocket : public CServerSocket {
  public:
    explicit CRecordingSocket(std::vector<std::string> pieces, int failingSend = -1)
        : pieces_(pieces.begin(), pieces.end()), failingSend_(failingSend) {}

    ssize_t Receive(void* buffer, size_t length, int /*flags*/) override {
        ++receives;
        if (pieces_.empty()) return 0;
        std::string& piece = pieces_.front();
        const size_t count = std::min(length, piece.size());
        std::memcpy(buffer, piece.data(), count);
        piece.erase(0, count);
        if (piece.empty()) pieces_.pop_front();
        return static_cast<ssize_t>(count);
    }
    ssize_t Send(const void* buffer, size_t length, int /*flags*/) override {
        if (static_cast<int>(sends.size()) == failingSend_) {
            errno = EPIPE;
            return -1;
        }
        sends.emplace_back(static_cast<const char*>(buffer), length);
        return static_cast<ssize_t>(length);
    }

    std::vector<std::string> sends;
    int receives = 0;

  private:
    std::deque<std::string> pieces_;
    int failingSend_;
};

class SessionSends : public ::testing::Test {
  protected:
    void SetUp() override {
        ProcessLog().SetCapture([this](LogLevel level, const std::string& message) {
            if (level == LogLevel::Error) errors.push_back(message);
        });
        context.settings = ReceiverSettings::From(CConfigFile{});
    }
    void TearDown() override { ProcessLog().SetCapture(nullptr); }

    // The sends after the greeting.
    std::vector<std::string> Run(CRecordingSocket& socket) {
        CSmtpSession session(socket, context);
        session.Run();
        EXPECT_FALSE(socket.sends.empty());
        EXPECT_EQ(socket.sends.front().rfind("220 ", 0), 0U);
        return {socket.sends.begin() + 1, socket.sends.end()};
    }

    ReceiverContext context;
    std::vector<std::string> errors;
};

TEST_F(SessionSends, EveryCommandIsAnsweredInOneSend) {
    CRecordingSocket socket({"EHLO a\r\nHELP\r\nNO", "OP\r\n", "QUIT\r\nNOOP\r\n"});
    const std::vector<std::string> sends = Run(socket);
    ASSERT_EQ(sends.size(), 4U);
    EXPECT_EQ(sends[0].substr(sends[0].find("\r\n") + 2),
              "250-AUTH=LOGIN\r\n250-CHUNKING\r\n250 HELP\r\n");
    EXPECT_EQ(sends[1],
              "214-you may now use one of the following commands:\r\n"
              "214-AUTH HELP MAIL NOOP QUIT RSET\r\n214 end of help\r\n");
    EXPECT_EQ(sends[2], "250 server ready\r\n");
    EXPECT_EQ(sends[3], "221 goodbye\r\n");  // nothing is read after QUIT
}

TEST_F(SessionSends, DataAndAuthSendTheirPromptsBeforeReading) {
    context.settings.allowRelay = {"0.0.0.0/0.0.0.0"};
    context.settings.queueDir = "/nonexistent/hollin-test-queue";
    CRecordingSocket socket({"EHLO a\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\nDATA\r\n",
                             "Subject: s\r\n\r\nb\r\n.\r\nAUTH LOGIN\r\n", "eA==\r\n", "eA==\r\n"});
    const std::vector<std::string> sends = Run(socket);
    ASSERT_EQ(sends.size(), 8U);
    EXPECT_EQ(sends[3], "354 ready to receive data, end with <CR><LF>.<CR><LF>\r\n");
    // The queue directory is missing: the message is refused and the session goes on.
    EXPECT_EQ(sends[4], "452 requested action aborted: insufficient system storage\r\n");
    EXPECT_EQ(sends[5], "334 VXNlcm5hbWU6\r\n");
    EXPECT_EQ(sends[6], "334 UGFzc3dvcmQ6\r\n");
    EXPECT_EQ(sends[7], "535 authentication rejected\r\n");
}

TEST_F(SessionSends, FailedSendEndsTheSession) {
    CRecordingSocket socket({"NOOP\r\n", "NOOP\r\n", "NOOP\r\n"}, 2);
    Run(socket);
    EXPECT_EQ(socket.sends.size(), 2U);
    EXPECT_EQ(socket.receives, 2);
    EXPECT_EQ(errors, std::vector<std::string>{"socket error while sending protocol answer"});
}

}  // namespace
}  // namespace qv::hollin
