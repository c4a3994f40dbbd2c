// The connection readers: command lines, DATA and BDAT chunks over a scripted connection.
#include <gtest/gtest.h>

#include "PeakMemory.h"
#include "ScriptedSocket.h"
#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"

namespace qv {
namespace {

using test::CScriptedSocket;

class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceLog().SetCapture([this](LogLevel level, const std::string& message) {
            log.push_back((level == LogLevel::Error ? "error: " : "info: ") + message);
        });
    }
    void TearDown() override { ServiceLog().SetCapture(nullptr); }

    std::vector<std::string> log;
};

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

TEST_F(Readers, FailuresAreLoggedByKind) {
    struct Case {
        CScriptedSocket::End end;
        std::vector<std::string> commandLog;
        std::vector<std::string> dataLog;
    };
    const std::string timedOut = std::string("info: ") + kLogReceiveTimedOut;
    for (const Case& c : {Case{CScriptedSocket::End::Closed, {}, {"error: no data received"}},
                          Case{CScriptedSocket::End::Error,
                               {"error: socket error while receiving command"},
                               {"error: socket error while receiving DATA"}},
                          Case{CScriptedSocket::End::TimedOut, {timedOut}, {timedOut}}}) {
        std::string text;
        CScriptedSocket commands({"HEL"}, c.end);
        EXPECT_EQ(ReadResult::Failed, commands.ReadCommandLine(text));
        EXPECT_EQ(c.commandLog, log);
        log.clear();
        CScriptedSocket data({"Subject: x\r\n"}, c.end);
        CMessageBuffer message;
        EXPECT_EQ(ReadResult::Failed, data.ReadData(message));
        CScriptedSocket chunk({"12345"}, c.end);
        EXPECT_EQ(ReadResult::Failed, chunk.ReadChunk(message, 10));
        std::vector<std::string> twice = c.dataLog;
        twice.insert(twice.end(), c.dataLog.begin(), c.dataLog.end());
        EXPECT_EQ(twice, log);
        log.clear();
    }
}

TEST_F(Readers, DataEndsAtTheEndLineAndLeavesLaterBytesForTheNextCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string data;
    };
    const std::vector<Case> cases{
        {"end and next command in one receive",
         {"Subject: a\r\n\r\nbody\r\n.\r\nQUIT\r\n"},
         "Subject: a\r\n\r\nbody\r\n.\r\n"},
        {"end line split over receives", {"body\r\n.", "\r", "\nQUIT\r\n"}, "body\r\n.\r\n"},
        {"dot line with more text is not the end",
         {"a\r\n.", "x\r\n..\r\n.\r\nQUIT\r\n"},
         "a\r\n.x\r\n..\r\n.\r\n"},
        {"empty message", {".\r\nQUIT\r\n"}, "\r\n.\r\n"},
        {"empty message split", {".", "\r\nQUIT\r\n"}, "\r\n.\r\n"},
        {"a dot ending a longer line is not the end line",
         {"x.\r\n\r\n.\r\nQUIT\r\n"},
         "x.\r\n\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces = c.pieces;
        CScriptedSocket socket(pieces);
        CMessageBuffer data;
        std::string line;
        EXPECT_EQ(ReadResult::Ok, socket.ReadData(data)) << c.name;
        EXPECT_EQ(c.data, data.View()) << c.name;
        EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line)) << c.name;
        EXPECT_EQ("QUIT", line) << c.name;
    }
}

TEST_F(Readers, DataOverTheLimitStopsGrowingButIsReadToTheEndLine) {
    const std::string body(100000, 'b');
    CScriptedSocket socket(
        {"DATA\r\n", body.substr(0, 50000), body.substr(50000) + "\r\n.\r\nQUIT\r\n"});
    std::string line;
    ASSERT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    CMessageBuffer data("kept");
    EXPECT_EQ(ReadResult::TooLong, socket.ReadData(data, 1000));
    EXPECT_EQ(1000u, data.Size());
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);

    CScriptedSocket fits({"abc\r\n.\r\n"});
    data.Clear();
    EXPECT_EQ(ReadResult::Ok, fits.ReadData(data, 8));
    EXPECT_EQ("abc\r\n.\r\n", data.View());
}

TEST_F(Readers, ChunksReadExactlyTheirSizeAskingNoMoreThanIsMissing) {
    const std::string a(30, 'a'), b(30, 'b'), c(40, 'c');
    CScriptedSocket socket({a, b, c + "QUIT\r\n"});
    CMessageBuffer data;
    EXPECT_EQ(ReadResult::Ok, socket.ReadChunk(data, 100));
    EXPECT_EQ(a + b + c, data.View());
    EXPECT_EQ((std::vector<size_t>{100, 70, 40}), socket.asked);
    std::string line;
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);
}

TEST_F(Readers, ChunkBytesThatArrivedWithTheCommandAreTakenFirst) {
    CScriptedSocket socket({"BDAT 5 LAST\r\nhelloQUIT\r\n"});
    std::string line;
    CMessageBuffer data;
    ASSERT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ(ReadResult::Ok, socket.ReadChunk(data, 5));
    EXPECT_EQ(ReadResult::Ok, socket.ReadChunk(data, 0));
    EXPECT_EQ("hello", data.View());
    EXPECT_EQ(1u, socket.asked.size());
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);
}

TEST_F(Readers, ImpossibleOrOversizedChunksStayBounded) {
    CScriptedSocket negative({"x"});
    CMessageBuffer data;
    EXPECT_EQ(ReadResult::Failed, negative.ReadChunk(data, -1));
    EXPECT_EQ((std::vector<std::string>{"error: not enough memory to receive mail"}), log);
    EXPECT_TRUE(negative.asked.empty());

    CScriptedSocket big({std::string(70000, 'z'), "NOOP\r\n"});
    EXPECT_EQ(ReadResult::TooLong, big.ReadChunk(data, 70000, 100));
    EXPECT_EQ(100u, data.Size());
    std::string line;
    EXPECT_EQ(ReadResult::Ok, big.ReadCommandLine(line));
    EXPECT_EQ("NOOP", line);
}

// A peer that sends `size` bytes of 64-byte text lines and then `tail`, made up as they are
// received, at most one 10 KiB segment per receive.
class CGeneratedSocket : public CServerSocket {
  public:
    static constexpr std::string_view kLine =
        "The quick brown fox jumps over the lazy dog, again and again!!\r\n";

    CGeneratedSocket(std::size_t size, std::string tail) : size_(size), tail_(std::move(tail)) {}

    ssize_t Receive(void* buffer, size_t length, int /*flags*/) override {
        auto* out = static_cast<char*>(buffer);
        std::size_t count = 0;
        for (length = std::min<size_t>(length, 10240); count < length; ++count, ++at_) {
            if (at_ >= size_ + tail_.size()) break;
            out[count] = at_ < size_ ? kLine[at_ % kLine.size()] : tail_[at_ - size_];
        }
        return static_cast<ssize_t>(count);
    }

  private:
    std::size_t size_;
    std::string tail_;
    std::size_t at_ = 0;
};

// A large message arrives in a buffer that grows without copying what it holds. 81 MiB is just
// past a doubling of the first 10 KiB receive, where a buffer that grows into a new block of
// twice the size holds the old block and the new one at once: close to twice the message.
TEST_F(Readers, ALargeMessageIsHeldOnceWhileItArrives) {
    if (!test::kResidentSizesTell) GTEST_SKIP() << "no resident sizes under this sanitizer";
    constexpr std::size_t kSize = 81 << 20;
    static_assert(kSize % CGeneratedSocket::kLine.size() == 0);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "BDAT" : "DATA");
        CGeneratedSocket socket(kSize, chunked ? "QUIT\r\n" : ".\r\nQUIT\r\n");
        CMessageBuffer data;
        ASSERT_TRUE(test::ResetPeakResident());
        const long long before = test::ResidentBytes("VmRSS");
        const ReadResult result = chunked ? socket.ReadChunk(data, kSize) : socket.ReadData(data);
        const long long grown = test::ResidentBytes("VmHWM") - before;
        ASSERT_EQ(ReadResult::Ok, result);
        EXPECT_EQ(chunked ? kSize : kSize + 3, data.Size());
        EXPECT_TRUE(
            data.View().ends_with(chunked ? "dog, again and again!!\r\n" : "again!!\r\n.\r\n"));
        EXPECT_LE(grown, static_cast<long long>(kSize + kSize / 2 + (8 << 20)))
            << "peak grew by " << grown;
        std::string line;
        EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
        EXPECT_EQ("QUIT", line);
    }
}

// A connection whose sends take at most 3 bytes at a time.
class CTrickleSocket : public CServerSocket {
  public:
    ssize_t Send(const void* buffer, size_t length, int /*flags*/) override {
        const size_t count = std::min<size_t>(length, 3);
        sent.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    std::string sent;
};

TEST_F(Readers, SendTextSendsTheWholeTextOverPartialSends) {
    CTrickleSocket socket;
    EXPECT_EQ(22, socket.SendText("250 mail accepted ok\r\n"));
    EXPECT_EQ("250 mail accepted ok\r\n", socket.sent);
}

}  // namespace
}  // namespace qv
