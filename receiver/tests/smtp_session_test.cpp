// The session's sending: the replies of one command leave in one send, DATA and AUTH send
// their intermediate replies at once, a failed send ends the session, and a message that runs
// out of memory is still read to its end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ReceiverContext.h"
#include "ScriptedSocket.h"
#include "SmtpSession.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "store/MessageBuffer.h"

namespace qv::hollin {
namespace {

using test::CScriptedSocket;

class SessionSends : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceLog().SetCapture([this](LogLevel level, const std::string& message) {
            if (level == LogLevel::Error) errors.push_back(message);
        });
        context.settings = ReceiverSettings::From(CConfigFile{});
    }
    void TearDown() override { ServiceLog().SetCapture(nullptr); }

    // The sends after the greeting.
    std::vector<std::string> Run(CScriptedSocket& socket) {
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
    CScriptedSocket socket({"EHLO a\r\nHELP\r\nNO", "OP\r\n", "QUIT\r\nNOOP\r\n"});
    const std::vector<std::string> sends = Run(socket);
    ASSERT_EQ(sends.size(), 4U);
    EXPECT_EQ(sends[0].substr(sends[0].find("\r\n") + 2),
              "250-AUTH=LOGIN\r\n250-AUTH LOGIN PLAIN\r\n250-CHUNKING\r\n250 HELP\r\n");
    EXPECT_EQ(sends[1],
              "214-you may now use one of the following commands:\r\n"
              "214-AUTH HELP MAIL NOOP QUIT RSET\r\n214 end of help\r\n");
    EXPECT_EQ(sends[2], "250 server ready\r\n");
    EXPECT_EQ(sends[3], "221 goodbye\r\n");  // nothing is read after QUIT
}

TEST_F(SessionSends, DataAndAuthSendTheirPromptsBeforeReading) {
    context.settings.allowRelay = {"0.0.0.0/0.0.0.0"};
    context.settings.queueDir = "/nonexistent/hollin-test-queue";
    CScriptedSocket socket({"EHLO a\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\nDATA\r\n",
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
    CScriptedSocket socket({"NOOP\r\n", "NOOP\r\n", "NOOP\r\n"});
    socket.sendsBeforeFailure = 2;
    Run(socket);
    EXPECT_EQ(socket.sends.size(), 2U);
    EXPECT_EQ(socket.asked.size(), 2U);
    EXPECT_EQ(errors, std::vector<std::string>{"socket error while sending protocol answer"});
}

TEST_F(SessionSends, MemoryRunningOutMidMessageLeavesNoMessageByteToTheCommandReader) {
    context.settings.allowRelay = {"0.0.0.0/0.0.0.0"};
    // Lines that would be answered if the rest of the message were read as commands.
    std::string body = "RSET\r\nMAIL FROM:<evil@example.org>\r\n";
    while (body.size() < 100000) body += std::string(998, 'x') + "\r\n";
    const std::string envelope = "EHLO a\r\nMAIL FROM:<a@b.c>\r\nRCPT TO:<x@y.z>\r\n";
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> lastSends;
    };
    const std::string noStorage = "452 requested action aborted: insufficient system storage\r\n";
    const std::vector<Case> cases{
        {"DATA",
         envelope + "DATA\r\n" + body + ".\r\nQUIT\r\n",
         {"354 ready to receive data, end with <CR><LF>.<CR><LF>\r\n", noStorage,
          "221 goodbye\r\n"}},
        // The lost chunk gives the message up: a later chunk finds no recipients.
        {"BDAT",
         envelope + "BDAT " + std::to_string(body.size()) + "\r\n" + body +
             "BDAT 2 LAST\r\nxyQUIT\r\n",
         {noStorage, "554 no recipients specified\r\n", "221 goodbye\r\n"}},
    };
    struct GrowthLimit {
        GrowthLimit() { CMessageBuffer::SetGrowthLimitForTests(16384); }
        ~GrowthLimit() { CMessageBuffer::SetGrowthLimitForTests(SIZE_MAX); }
    } limit;
    for (const Case& c : cases) {
        CScriptedSocket socket({c.input});
        const std::vector<std::string> sends = Run(socket);
        ASSERT_EQ(sends.size(), 3 + c.lastSends.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(sends.begin() + 3, sends.end()), c.lastSends) << c.name;
    }
}

}  // namespace
}  // namespace qv::hollin
