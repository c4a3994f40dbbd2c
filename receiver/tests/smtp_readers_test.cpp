// The DATA and BDAT readers over a scripted connection (failures next to those of the command
// reader, the end line, size limits, chunk sizes and the memory a large message takes while it
// arrives) and over TLS.
#include <gtest/gtest.h>

#include "LoggedTest.h"
#include "PeakMemory.h"
#include "ScriptedSocket.h"
#include "SmtpReaders.h"
#include "TlsFixture.h"
#include "service/RuntimeTexts.h"

namespace qv::hollin {
namespace {

using test::CScriptedSocket;
using test::ServerContext;
using test::TlsConnection;

// The fixture's log member collects the log lines; tests compare it and clear it between steps.
class DataReaders : public test::LoggedTest {};

// Each input stops before its line or data is complete, so the reader must meet the connection's
// end. The command reader and the data readers log in their own words; ReadData and ReadChunk log
// the same line, so the data log is expected twice. A closed connection while reading a command
// logs nothing.
TEST_F(DataReaders, FailuresAreLoggedByKind) {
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
        EXPECT_EQ(ReadResult::Failed, ReadData(data, message));
        CScriptedSocket chunk({"12345"}, c.end);
        // Ten bytes are wanted but only five come before the end.
        EXPECT_EQ(ReadResult::Failed, ReadChunk(chunk, message, 10));
        std::vector<std::string> twice = c.dataLog;
        twice.insert(twice.end(), c.dataLog.begin(), c.dataLog.end());
        EXPECT_EQ(twice, log);
        log.clear();
    }
}

// ReadData keeps the end line in the buffer and leaves the bytes after it in the socket for the
// next ReadCommandLine, however the pieces split them. A message that is only ".\r\n" is stored as
// "\r\n.\r\n".
TEST_F(DataReaders, DataEndsAtTheEndLineAndLeavesLaterBytesForTheNextCommand) {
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
        // Each string is what one receive returns.
        CScriptedSocket socket(pieces);
        CMessageBuffer data;
        std::string line;
        EXPECT_EQ(ReadResult::Ok, ReadData(socket, data)) << c.name;
        EXPECT_EQ(c.data, data.View()) << c.name;
        EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line)) << c.name;
        EXPECT_EQ("QUIT", line) << c.name;
    }
}

// Past the 1000-byte limit the buffer stops at exactly 1000 bytes and TooLong is returned, yet the
// body is still read up to its end line so the next command is QUIT.
TEST_F(DataReaders, DataOverTheLimitStopsGrowingButIsReadToTheEndLine) {
    const std::string body(100000, 'b');
    CScriptedSocket socket(
        {"DATA\r\n", body.substr(0, 50000), body.substr(50000) + "\r\n.\r\nQUIT\r\n"});
    std::string line;
    ASSERT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    CMessageBuffer data("kept");
    EXPECT_EQ(ReadResult::TooLong, ReadData(socket, data, 1000));
    EXPECT_EQ(1000u, data.Size());
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);

    // The eight bytes include the end line and equal the limit of 8, which still fits.
    CScriptedSocket fits({"abc\r\n.\r\n"});
    data.Clear();
    EXPECT_EQ(ReadResult::Ok, ReadData(fits, data, 8));
    EXPECT_EQ("abc\r\n.\r\n", data.View());
}

// asked records the length of each receive: 100, then 70 after 30 bytes, then 40 after 60, so the
// 40 c's end the chunk and "QUIT\r\n" stays unread.
TEST_F(DataReaders, ChunksReadExactlyTheirSizeAskingNoMoreThanIsMissing) {
    const std::string a(30, 'a'), b(30, 'b'), c(40, 'c');
    CScriptedSocket socket({a, b, c + "QUIT\r\n"});
    CMessageBuffer data;
    EXPECT_EQ(ReadResult::Ok, ReadChunk(socket, data, 100));
    EXPECT_EQ(a + b + c, data.View());
    EXPECT_EQ((std::vector<size_t>{100, 70, 40}), socket.asked);
    std::string line;
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);
}

// The five chunk bytes came in the command's receive, so only that one receive happens; a
// zero-size chunk reads nothing.
TEST_F(DataReaders, ChunkBytesThatArrivedWithTheCommandAreTakenFirst) {
    CScriptedSocket socket({"BDAT 5 LAST\r\nhelloQUIT\r\n"});
    std::string line;
    CMessageBuffer data;
    ASSERT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ(ReadResult::Ok, ReadChunk(socket, data, 5));
    EXPECT_EQ(ReadResult::Ok, ReadChunk(socket, data, 0));
    EXPECT_EQ("hello", data.View());
    EXPECT_EQ(1u, socket.asked.size());
    EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
    EXPECT_EQ("QUIT", line);
}

// A size of -1 fails before any receive, logging the memory error. A 70000-byte chunk over a cap
// of 100 keeps 100 bytes, returns TooLong and still drains the rest, so NOOP is read next.
TEST_F(DataReaders, ImpossibleOrOversizedChunksStayBounded) {
    CScriptedSocket negative({"x"});
    CMessageBuffer data;
    EXPECT_EQ(ReadResult::Failed, ReadChunk(negative, data, -1));
    EXPECT_EQ((std::vector<std::string>{"error: not enough memory to receive mail"}), log);
    EXPECT_TRUE(negative.asked.empty());

    CScriptedSocket big({std::string(70000, 'z'), "NOOP\r\n"});
    EXPECT_EQ(ReadResult::TooLong, ReadChunk(big, data, 70000, 100));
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

    // Makes at most 10240 bytes per call from the running position at_: the repeating line below
    // size_, then tail, then 0 at the end.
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
    // The offset into the whole stream, kept across receives.
    std::size_t at_ = 0;
};

// A large message arrives in a buffer that grows without copying what it holds. 81 MiB is just
// past a doubling of the first 10 KiB receive, where a buffer that grows into a new block of
// twice the size holds the old block and the new one at once: close to twice the message.
TEST_F(DataReaders, ALargeMessageIsHeldOnceWhileItArrives) {
    if (!test::kResidentSizesTell) GTEST_SKIP() << "no resident sizes under this sanitizer";
    // 81 MiB, a whole number of 64-byte lines by the static_assert.
    constexpr std::size_t kSize = 81 << 20;
    static_assert(kSize % CGeneratedSocket::kLine.size() == 0);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "BDAT" : "DATA");
        CGeneratedSocket socket(kSize, chunked ? "QUIT\r\n" : ".\r\nQUIT\r\n");
        CMessageBuffer data;
        ASSERT_TRUE(test::ResetPeakResident());
        const long long before = test::ResidentBytes("VmRSS");
        const ReadResult result = chunked ? ReadChunk(socket, data, kSize) : ReadData(socket, data);
        const long long grown = test::ResidentBytes("VmHWM") - before;
        ASSERT_EQ(ReadResult::Ok, result);
        // DATA keeps its ".\r\n" end line, three bytes more; BDAT takes exactly kSize and leaves
        // "QUIT\r\n".
        EXPECT_EQ(chunked ? kSize : kSize + 3, data.Size());
        EXPECT_TRUE(
            data.View().ends_with(chunked ? "dog, again and again!!\r\n" : "again!!\r\n.\r\n"));
        // For 81 MiB the bound is 121.5 MiB plus 8 MiB of slack, below the near 162 MiB of an old
        // and a doubled block held together.
        EXPECT_LE(grown, static_cast<long long>(kSize + kSize / 2 + (8 << 20)))
            << "peak grew by " << grown;
        std::string line;
        EXPECT_EQ(ReadResult::Ok, socket.ReadCommandLine(line));
        EXPECT_EQ("QUIT", line);
    }
}

// The handler runs on the server end after its TLS handshake; the client sends and checks what it
// received.
TEST_F(TlsConnection, ReadersWorkUnchangedOverTls) {
    std::string line;
    CMessageBuffer data;
    CMessageBuffer chunk;
    std::string version;
    CSyncSocket client;
    Connect(client);
    AcceptOverTls([&](CServerSocket& connection) {
        version = connection.TlsVersion();
        // Any read that fails ends the handler without a reply, and the client's receive then
        // fails its assertion.
        if (connection.ReadCommandLine(line) != ReadResult::Ok) return;
        if (ReadData(connection, data) != ReadResult::Ok) return;
        if (ReadChunk(connection, chunk, 70000) != ReadResult::Ok) return;
        // The reply carries the chunk size so the client can check the whole chunk arrived.
        connection.SendText("250 " + std::to_string(chunk.Size()) + "\r\n");
    });
    std::string reason;
    ASSERT_TRUE(client.StartClientTls(CTlsContext::Client(false), "mail.example", reason))
        << reason;
    // The line, the data and the chunk cross TLS record boundaries in every way.
    const std::string big(70000, 'x');
    // The sends split the command, the data and the chunk at points that do not match their own
    // boundaries.
    client.Send(std::string_view("EHLO a"));
    client.Send(std::string_view("\r\nSubject: s\r\n\r\n.."));
    client.Send(std::string_view("hi\r\n.\r\n" + big.substr(0, 100)));
    client.Send(std::string_view(big.substr(100)));
    char reply[32] = {};
    const ssize_t count = client.Receive(reply, sizeof reply);
    ASSERT_GT(count, 0);
    EXPECT_EQ("250 70000\r\n", std::string(reply, static_cast<std::size_t>(count)));
    EXPECT_EQ("EHLO a", line);
    EXPECT_EQ("Subject: s\r\n\r\n..hi\r\n.\r\n", data.View());
    EXPECT_EQ(big, chunk.View());
    // Both ends must report the same negotiated TLS version.
    EXPECT_EQ(client.TlsVersion(), version);
    EXPECT_FALSE(client.TlsCipher().empty());
}

}  // namespace
}  // namespace qv::hollin
