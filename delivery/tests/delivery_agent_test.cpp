// DeliverFile's failure paths, which the black-box tests cannot provoke from outside: a
// vanished account directory, a missing error directory, a queue file another program holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DeliveryAgent.h"
#include "PeakMemory.h"
#include "QueueScanner.h"
#include "TempDir.h"
#include "service/ServiceFrame.h"

namespace qv::sortwell {
namespace {

using test::TempDir;

// The hook writes its working directory into hook-ran, so a test can tell in which directory it
// was run.
constexpr const char* kHook = "#!/bin/sh\npwd > hook-ran\n";

// Every test gets a fresh tree: queue, one account bob with a password, outgoing and error.
// example.org is the only local domain and there are no aliases.
class DeliverFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* d : {"queue", "spool/bob", "outgoing", "error"}) dir_.MakeDir(d);
        dir_.Write("spool/bob/password", "secret\r\n");
        dir_.Write("domains", "example.org\n");
        dir_.Write("aliases", "");
        // The settings are built from text that points every directory into the temporary tree.
        config_.LoadFromText("QueueDir: " + dir_ / "queue" + "\nSpoolDir: " + dir_ / "spool" +
                             "\nOutgoingDir: " + dir_ / "outgoing" +
                             "\nErrorDir: " + dir_ / "error" + "\n");
        settings_ = DeliverySettings::From(config_);
        ASSERT_TRUE(accounts_.Load(dir_ / "spool"));
        ASSERT_TRUE(domains_.LoadFile(dir_ / "domains"));
        ASSERT_TRUE(aliases_.LoadFile(dir_ / "aliases"));
        // Every log entry is kept with its level. The lambda holds `this`, so TearDown must remove
        // it before the fixture is destroyed.
        ServiceLog().SetCapture(
            [this](LogLevel level, const std::string& text) { log_.emplace_back(level, text); });
    }
    void TearDown() override { ServiceLog().SetCapture(nullptr); }

    // Always writes queue/1.eml, so each call replaces the previous queue file and the recipient
    // becomes its X-Envelope-To.
    std::string Queue(const std::string& recipient) {
        return dir_.Write("queue/1.eml", "X-Envelope-From: <a@remote.net>\r\nX-Envelope-To: <" +
                                             recipient + ">\r\nSubject: hi\r\n\r\nbody");
    }
    void AddHook(const std::string& directory) {
        const std::string path = dir_.Write(directory + "/newmail.cmd", kHook);
        ::chmod(path.c_str(), 0755);
    }
    // Goes through ListMessageFiles, so only "*.eml" names are counted; hook-ran and the password
    // file are not.
    std::vector<std::string> Files(const std::string& directory) {
        std::vector<std::string> names;
        ListMessageFiles(dir_ / (directory), names);
        return names;
    }
    // Only Error entries are kept, so info messages never change the comparisons.
    std::vector<std::pair<LogLevel, std::string>> Errors() const {
        std::vector<std::pair<LogLevel, std::string>> errors;
        for (const auto& entry : log_) {
            if (entry.first == LogLevel::Error) errors.push_back(entry);
        }
        return errors;
    }

    TempDir dir_;
    CConfigFile config_;
    DeliverySettings settings_;
    CAccountList accounts_;
    CDomainList domains_;
    CAliasList aliases_{accounts_};
    // Declared after the lists and settings it refers to, since members are built in declaration
    // order; aliases_ likewise follows accounts_.
    CDeliveryAgent agent_{settings_, accounts_, domains_, aliases_};
    std::vector<std::pair<LogLevel, std::string>> log_;
};

// The queue file is read into one buffer, the body cut out of it in place and the copy
// written from there.
TEST_F(DeliverFileTest, ALargeMessageIsHeldOnce) {
    if (!test::kResidentSizesTell) GTEST_SKIP() << "no resident sizes under this sanitizer";
    // 64 << 20 is 67,108,864 bytes, or 64 MiB.
    constexpr std::size_t kSize = 64 << 20;
    std::string content =
        "X-Envelope-From: <a@remote.net>\r\nX-Envelope-To: <bob@example.org>\r\n"
        "Subject: big\r\n\r\n";
    const std::size_t headerSize = content.size();
    content.append(kSize, 'x');
    dir_.Write("queue/1.eml", content);
    // Frees the test's own 64 MiB before measuring, so it is not counted against the agent.
    content = {};
    ASSERT_TRUE(test::ResetPeakResident());
    const long long before = test::ResidentBytes("VmRSS");
    EXPECT_EQ(DeliveryResult::Delivered, agent_.DeliverFile("1.eml"));
    const long long grown = test::ResidentBytes("VmHWM") - before;
    // The limit is 1.5 × kSize, 96 MiB: one buffer for the file fits under it, a second full copy
    // would not.
    EXPECT_LT(grown, static_cast<long long>(kSize + kSize / 2)) << "peak grew by " << grown;
    const std::vector<std::string> spool = Files("spool/bob");
    ASSERT_EQ(1U, spool.size());
    const std::string copy = TempDir::Read(dir_ / ("spool/bob/" + spool[0]));
    // The copy's body after the first blank line has exactly kSize bytes; its header may gain
    // lines, but fewer than 200 bytes.
    EXPECT_EQ(kSize, copy.size() - copy.find("\r\n\r\n") - 4);
    EXPECT_LT(copy.find("\r\n\r\n"), headerSize + 200);
}

// The account directory goes after the lists were loaded, so bob is still a known account. The
// copy is redirected to the error directory and the result is still Delivered, with no error
// logged.
TEST_F(DeliverFileTest, VanishedAccountDirectoryPutsTheCopyIntoTheErrorDirectory) {
    const std::string queued = Queue("bob@example.org");
    AddHook("error");
    std::filesystem::remove_all(dir_ / "spool/bob");

    EXPECT_EQ(DeliveryResult::Delivered, agent_.DeliverFile("1.eml"));
    EXPECT_FALSE(std::filesystem::exists(queued));
    const auto copies = Files("error");
    ASSERT_EQ(1u, copies.size());
    EXPECT_EQ(
        0u,
        TempDir::Read(dir_ / ("error/" + copies[0]))
            .rfind("X-Envelope-From: <a@remote.net>\r\nX-Envelope-To: <bob@example.org>\r\n", 0));
    // pwd prints the error directory followed by a newline, which shows the hook ran there.
    EXPECT_EQ(dir_ / "error" + "\n", TempDir::Read(dir_ / "error/hook-ran"));
    EXPECT_EQ(1u, agent_.FileCounter());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(DeliverFileTest, MissingErrorDirectoryFailsAndKeepsTheQueueFile) {
    std::filesystem::remove_all(dir_ / "error");
    for (const char* recipient : {"nobody@example.org", "bob@remote.net"}) {
        std::filesystem::remove_all(dir_ / "outgoing");  // the outgoing copy fails first
        const std::string queued = Queue(recipient);
        log_.clear();
        EXPECT_EQ(DeliveryResult::Failed, agent_.DeliverFile("1.eml")) << recipient;
        EXPECT_TRUE(std::filesystem::exists(queued));
        EXPECT_EQ((std::vector<std::pair<LogLevel, std::string>>{
                      {LogLevel::Error, "couldn't write mailfile to error-directory"}}),
                  Errors());
    }
    EXPECT_EQ(0u, agent_.FileCounter());
}

TEST_F(DeliverFileTest, QueueFileHeldByAnotherProgramIsLeftWithoutALogEntry) {
    const std::string queued = Queue("bob@example.org");
    const int holder = ::open(queued.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An exclusive flock held by the test makes the agent's exclusive open fail with a sharing
    // violation. The file is then left in the queue without a log entry, and it is delivered once
    // the lock is released.
    ASSERT_EQ(0, ::flock(holder, LOCK_EX | LOCK_NB));
    EXPECT_EQ(DeliveryResult::LeftInQueue, agent_.DeliverFile("1.eml"));
    ::close(holder);
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(Files("spool/bob").empty());
    EXPECT_EQ(DeliveryResult::Delivered, agent_.DeliverFile("1.eml"));
    EXPECT_EQ(1u, Files("spool/bob").size());
}

// A missing file and a file without X-Envelope-To both fail, each logging its own message in that
// order.
TEST_F(DeliverFileTest, UnreadableOrEmptyQueueFilesFailWithTheirReason) {
    EXPECT_EQ(DeliveryResult::Failed, agent_.DeliverFile("missing.eml"));
    dir_.Write("queue/2.eml", "Subject: nobody to send to\r\n\r\nbody");
    EXPECT_EQ(DeliveryResult::Failed, agent_.DeliverFile("2.eml"));
    EXPECT_EQ(
        (std::vector<std::pair<LogLevel, std::string>>{
            {LogLevel::Error, "Reading Mailfile from Spool failed: The file could not be located."},
            {LogLevel::Error, "Receiver empty"}}),
        Errors());
}

}  // namespace
}  // namespace qv::sortwell
