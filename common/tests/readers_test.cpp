// The command-line reader and the reply sender over a scripted connection.
#include <gtest/gtest.h>

#include "LoggedTest.h"
#include "ScriptedSocket.h"

namespace qv {
namespace {

using test::CScriptedSocket;

class Readers : public test::LoggedTest {};

// Lines split across receives and several lines in one receive both come out whole, and the " \t"
// before the line end is dropped. When the peer closes, the result is Failed with nothing logged,
// and every receive asks for 512 bytes.
TEST_F(Readers, CommandLinesAreSplitAtTheirLineFeedAcrossAndWithinReceives) {
    const std::string longArgument(2000, 'x');
    CScriptedSocket socket({"MA", "IL FROM:<a@b>", " \t\r\n", "HELO one\r\nNOOP\r\nRCPT TO:<",
                            longArgument + ">\r\n"});
    std::string line;
    const std::vector<std::string> expected{"MAIL FROM:<a@b>", "HELO one", "NOOP",
                                            "RCPT TO:<" + longArgument + ">"};
    for (const std::string& want : expected) {
        ASSERT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
        EXPECT_EQ(want, line);
    }
    EXPECT_EQ(ReadResult::Failed, socket.ReadCommandLine(line));  // peer closed: no log entry
    EXPECT_TRUE(log.empty());
    for (const size_t asked : socket.asked) EXPECT_EQ(512u, asked);
}

// A line of exactly kMaxLineLength is accepted, while one byte more gives TooLong and skips to the
// line feed, so NOOP arrives intact. For 100000 bytes with no line feed, pending data stays within
// kMaxLineLength plus one 512-byte receive.
TEST_F(Readers, LinesOverTheBoundAreSkippedToTheirLineFeedAndReportedTooLong) {
    const std::string atBound(kMaxLineLength, 'a');
    CScriptedSocket socket(
        {atBound + "\r\n", atBound + "b\r\nNOOP\r\n", std::string(100000, 'c'), "\nQUIT\r\n"});
    std::string line;
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ(atBound, line);
    EXPECT_EQ(ReadResult::TooLong, socket.ReadCommandLine(line));
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("NOOP", line);
    EXPECT_EQ(ReadResult::TooLong, socket.ReadCommandLine(line));
    EXPECT_LE(socket.Buffer().Pending().size(), kMaxLineLength + 512);
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);
}

// A connection whose sends take at most 3 bytes at a time.
class CTrickleSocket : public CServerSocket {
  public:
    // Accepts at most 3 bytes per call, so SendText has to keep sending until everything is out:
    // the 22 bytes below take 8 calls.
    ssize_t Send(const void* buffer, size_t length, int /*flags*/) override {
        const size_t count = std::min<size_t>(length, 3);
        sent.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    std::string sent;
};

TEST_F(Readers, SendTextSendsTheWholeTextOverPartialSends) {
    CTrickleSocket socket;
    // The return value is the full length of the text, not the last partial send.
    EXPECT_EQ(22, socket.SendText("250 mail accepted ok\r\n"));
    EXPECT_EQ("250 mail accepted ok\r\n", socket.sent);
}

}  // namespace
}  // namespace qv
