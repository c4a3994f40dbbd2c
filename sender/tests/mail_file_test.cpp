// Loading an outgoing file: envelope from the file or the overrides, the DATA bytes, and
// files that another run holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "MailFile.h"

namespace qv::sendle {
namespace {

namespace fs = std::filesystem;

class SendleMailFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sendle-mail-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "1.eml").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode writes the CRLF line ends byte for byte, which the expected DATA text relies on.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }

    // The sender and recipient go in as overrides (empty means none) and come back as what the
    // mail settled on, so one call checks both directions; stdout is captured for the ERR lines.
    LoadResult Load(std::string& sender, std::string& recipient, std::string& data,
                    std::string& output) {
        COutgoingMail mail;
        testing::internal::CaptureStdout();
        const LoadResult result = mail.Load(path_, sender, recipient);
        std::fflush(stdout);
        output = testing::internal::GetCapturedStdout();
        sender = mail.Sender();
        recipient = mail.Recipient();
        data = mail.Data();
        return result;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SendleMailFileTest, EnvelopeComesFromTheFileAndDataHasNoEnvelopeLines) {
    Write(
        "X-Envelope-From: <a@here.test>\r\nX-Envelope-To: <b@there.test>\r\n"
        "Message-ID: <1@h>\r\nFrom: Ann <a@here.test>\r\nTo: b@there.test\r\nSubject: s\r\n"
        "Date: d\r\n\r\nbody");
    std::string sender, recipient, data, output;
    ASSERT_EQ(LoadResult::Loaded, Load(sender, recipient, data, output));
    EXPECT_EQ("a@here.test", sender);
    EXPECT_EQ("b@there.test", recipient);
    // Both envelope lines are gone, the angle brackets are stripped from the envelope addresses,
    // and a body without a final line end gets CRLF before the ".\r\n" terminator.
    EXPECT_EQ(
        "Message-ID: <1@h>\r\nFrom: Ann <a@here.test>\r\nTo: b@there.test\r\nSubject: s\r\n"
        "Date: d\r\n\r\nbody\r\n.\r\n",
        data);
}

TEST_F(SendleMailFileTest, OverridesReplaceEnvelopeAndHeaders) {
    Write("X-Envelope-From: <a@x>\r\nX-Envelope-To: <b@y>\r\nFrom: A <a@x>\r\nTo: B <b@y>\r\n\r\n");
    std::string sender = "o@f", recipient = "o@t", data, output;
    // Non-empty overrides replace the file's envelope and also rewrite the From and To header
    // lines of the DATA text.
    ASSERT_EQ(LoadResult::Loaded, Load(sender, recipient, data, output));
    EXPECT_EQ("o@f", sender);
    EXPECT_EQ("o@t", recipient);
    EXPECT_NE(data.find("From: o@f\r\n"), std::string::npos);
    EXPECT_NE(data.find("To: o@t\r\n"), std::string::npos);
}

TEST_F(SendleMailFileTest, MissingRecipientFails) {
    // Neither an X-Envelope-To line nor a recipient override: loading fails with a message.
    Write("From: a@x\r\n\r\nbody");
    std::string sender, recipient, data, output;
    EXPECT_EQ(LoadResult::Failed, Load(sender, recipient, data, output));
    EXPECT_EQ("ERR: no receiver specified\n", output);
}

TEST_F(SendleMailFileTest, FileHeldByAnotherRunOrGoneIsLeftToThatRun) {
    Write("X-Envelope-To: <b@y>\r\n\r\n");
    std::string sender, recipient, data, output;
    {
        // A separate descriptor holding an exclusive flock stands for another run; Load reports
        // InUse instead of failing, and close releases the lock.
        const int other = open(path_.c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        ASSERT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
        EXPECT_EQ(LoadResult::InUse, Load(sender, recipient, data, output));
        close(other);
    }
    fs::remove(path_);
    // A file that has disappeared is also InUse, and neither case prints anything.
    EXPECT_EQ(LoadResult::InUse, Load(sender, recipient, data, output));
    EXPECT_EQ("", output);
}

TEST_F(SendleMailFileTest, ADirectoryCannotBeOpened) {
    // Opening a directory is a failure, and the message quotes the path.
    path_ = dir_.string();
    std::string sender, recipient, data, output;
    EXPECT_EQ(LoadResult::Failed, Load(sender, recipient, data, output));
    EXPECT_EQ("ERR: could not open file \"" + path_ + "\"\n", output);
}

TEST_F(SendleMailFileTest, MoveToNeverReplacesAFileOfTheSameName) {
    Write("X-Envelope-To: <b@y>\r\n\r\nbody");
    const fs::path errors = dir_ / "error";
    fs::create_directories(errors);
    // An older file of the same name already sits in the target directory.
    std::ofstream(errors / "1.eml") << "older";
    COutgoingMail mail;
    ASSERT_EQ(LoadResult::Loaded, mail.Load(path_, "", ""));
    // MoveTo refuses rather than overwrite and leaves the source in place; once the name is free
    // it moves the file with its bytes unchanged, envelope lines included.
    EXPECT_FALSE(mail.MoveTo(errors.string()));
    EXPECT_TRUE(fs::exists(path_));
    fs::remove(errors / "1.eml");
    EXPECT_TRUE(mail.MoveTo(errors.string()));
    EXPECT_FALSE(fs::exists(path_));
    std::ifstream moved(errors / "1.eml", std::ios::binary);
    EXPECT_EQ("X-Envelope-To: <b@y>\r\n\r\nbody",
              std::string(std::istreambuf_iterator<char>(moved), {}));
}

}  // namespace
}  // namespace qv::sendle
