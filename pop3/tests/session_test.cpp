// Session paths the network tests cannot reach: failed sends during login, a peer that
// closes in the middle of a line, and commands cut across receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Pop3Session.h"
#include "ScriptedSocket.h"
#include "log/ServiceLog.h"

namespace qv::pellar {
namespace {

namespace fs = std::filesystem;

// A spool with alice and one 12-byte message: 4 header bytes, the 4-byte blank line and 4 body
// bytes.
class PellarSession : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pellar-session-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        spool_ = pattern;
        fs::create_directories(spool_ / "alice");
        std::ofstream(spool_ / "alice/password") << "secret\r\n";
        std::ofstream(spool_ / "alice/1.eml", std::ios::binary) << "S: x\r\n\r\nbody";
        ServiceLog().SetCapture(
            [this](LogLevel, const std::string& text) { log_.push_back(text); });
    }
    void TearDown() override {
        ServiceLog().SetCapture(nullptr);
        fs::remove_all(spool_);
    }

    // Runs a session over the chunks; returns what it sent after the greeting.
    std::string Run(std::vector<std::string> chunks, int sendsBeforeFailure = -1) {
        // sendsBeforeFailure -1 lets every send through.
        test::CScriptedSocket socket(std::move(chunks));
        socket.sendsBeforeFailure = sendsBeforeFailure;
        CPop3Session session(socket, spool_.string());
        session.Run();
        state_ = session.State();
        const std::string greeting = GreetingText();
        const std::string sent = socket.Sent();
        // The greeting is cut off by its length. The min keeps substr in range when the greeting's
        // own send failed and less was sent.
        return sent.substr(std::min(sent.size(), greeting.size()));
    }

    fs::path spool_;
    std::vector<std::string> log_;
    SessionState state_ = SessionState::Authorization;
};

// USER is split over three receives, and the CR and LF of PASS land in different receives. The
// replies must match as if each line had arrived whole.
TEST_F(PellarSession, CommandsCutAcrossReceivesAreReadWhole) {
    EXPECT_EQ("+OK password required\r\n+OK 1 12\r\n+OK 12 octets\r\nS: x\r\n\r\nbody\r\n.\r\n",
              Run({"US", "ER ali", "ce\r\nPASS secret\r", "\nRETR 1\r\n"}));
    // The message file remains because deletions only happen at QUIT.
    EXPECT_EQ(SessionState::Transaction, state_);  // the peer closed without QUIT
    EXPECT_TRUE(fs::exists(spool_ / "alice/1.eml"));
}

TEST_F(PellarSession, AClosedConnectionInTheMiddleOfALineEndsTheSession) {
    // The unfinished "PASS sec" is never handled, so the session stays in UserGiven.
    EXPECT_EQ("+OK password required\r\n", Run({"USER alice\r\nPASS sec"}));
    EXPECT_EQ(SessionState::UserGiven, state_);
}

TEST_F(PellarSession, FailedLoginRepliesAreLoggedAndRestartTheLogin) {
    struct Case {
        const char* input;
        int sendsBeforeFailure;  // the greeting is the first send
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"USER alice\r\nPASS secret\r\n",
         0,
         {"socket error while greeting", "socket error while USER"}},
        {"USER alice\r\nPASS wrong\r\n",
         2,
         {"authentication failed from 0.0.0.0 port 0 for user <alice>",
          "socket error while PASS incorrect"}},
        {"USER alice\r\nPASS secret\r\n", 2, {"socket error while PASS"}},
    };
    for (const Case& c : cases) {
        log_.clear();
        Run({c.input}, c.sendsBeforeFailure);
        EXPECT_EQ(c.logged, log_) << c.input;
        // Each case expects a failed send during login to leave the session in Authorization.
        EXPECT_EQ(SessionState::Authorization, state_) << c.input;
    }
}

}  // namespace
}  // namespace qv::pellar
