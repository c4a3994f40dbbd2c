// The maildrop against real account directories: login, listing texts, marks, deletion under
// the file lock, and the causes it logs.
#include "Maildrop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accounts/Scramble.h"
#include "log/ServiceLog.h"

namespace qv::pellar {
namespace {

namespace fs = std::filesystem;

// A spool directory with accounts; the process log is captured while the fixture lives.
class PellarMaildrop : public ::testing::Test {
  protected:
    // Builds a spool with one account holding two message files, a plain text file and a directory
    // named like a message. The later tests expect only the two message files to count: 17 bytes
    // plus 19 bytes makes the 36 octets they check.
    void SetUp() override {
        char pattern[] = "/tmp/pellar-maildrop-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        spool_ = pattern;
        // Every log text goes into log_, so a test can compare the exact causes logged. The lambda
        // holds this, which is why TearDown clears the capture.
        ServiceLog().SetCapture(
            [this](LogLevel, const std::string& text) { log_.push_back(text); });
        AddAccount("alice", "secret");
        Write("alice/20261201000000000.eml", "Subject: a\r\n\r\none");
        Write("alice/20261202000000000.x.eml", "Subject: bb\r\n\r\ntwo!");
        Write("alice/notes.txt", "not a message");
        fs::create_directory(spool_ / "alice" / "folder.eml");
    }
    void TearDown() override {
        // The capture is cleared before the spool goes, so nothing logged after the fixture ends
        // reaches its destroyed log_.
        ServiceLog().SetCapture(nullptr);
        fs::remove_all(spool_);
    }

    void Write(const std::string& name, const std::string& content) {
        std::ofstream(spool_ / name, std::ios::binary) << content;
    }
    // With qcrypt the password file holds the scrambled form, and a config line names the scheme.
    // Otherwise it holds the plain password. Either way the line ends in CR LF.
    void AddAccount(const std::string& name, const std::string& password, bool qcrypt = false) {
        fs::create_directories(spool_ / name);
        Write(name + "/password", (qcrypt ? ScramblePassword(name, password) : password) + "\r\n");
        if (qcrypt) Write(name + "/config", "Password:\tqcrypt\r\n");
    }
    CMaildrop Drop() const { return CMaildrop(spool_.string()); }

    fs::path spool_;
    std::vector<std::string> log_;
};

// These cases expect user names to match without regard to case and passwords to match exactly.
// They also expect an empty password file (carol) or an empty password (frank) to fail without
// logging. A missing password file, a missing account, and an empty, dotted or backslashed name
// each log their own cause.
TEST_F(PellarMaildrop, LoginOutcomesAndTheCausesLogged) {
    AddAccount("bob", "Geheim99", true);
    AddAccount("carol", "x");
    // Overwrites carol's password file so that it exists but is empty.
    Write("carol/password", "");
    fs::create_directories(spool_ / "dave");
    AddAccount("frank", "");
    struct Case {
        const char* user;
        const char* password;
        bool ok;
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"alice", "secret", true, nullptr},
        {"alice", "Secret", false, nullptr},
        {"ALICE", "secret", true, nullptr},
        {"bob", "Geheim99", true, nullptr},
        {"Bob", "Geheim99", true, nullptr},
        {"bob", "geheim99", false, nullptr},
        {"carol", "", false, nullptr},
        {"frank", "", false, nullptr},
        {"dave", "x", false, "couldn't open password file!"},
        {"erin", "x", false, "Couldn't open account directory!"},
        {"", "secret", false, "No user name specified!"},
        {"../alice", "secret", false, "Couldn't open account directory!"},
        {"al\\ice", "secret", false, "Couldn't open account directory!"},
        {".", "secret", false, "Couldn't open account directory!"},
    };
    // A fresh maildrop and an empty log for each case, so that a logged text belongs to that case
    // alone.
    for (const Case& c : cases) {
        log_.clear();
        CMaildrop drop = Drop();
        EXPECT_EQ(c.ok, drop.Open(c.user, c.password)) << c.user;
        if (c.logged == nullptr) {
            EXPECT_TRUE(log_.empty()) << c.user << ": " << (log_.empty() ? "" : log_[0]);
        } else {
            EXPECT_EQ(std::vector<std::string>{c.logged}, log_) << c.user;
        }
    }
}

// Messages are numbered from 1 in name order, so Entry(0) and Entry(3) are null. A unique id is
// the file name up to its first dot, so "20261202000000000.x.eml" gives "20261202000000000".
TEST_F(PellarMaildrop, TextsCountOnlyMessageFilesInNameOrder) {
    CMaildrop drop = Drop();
    ASSERT_TRUE(drop.Open("alice", "secret"));
    EXPECT_EQ("+OK 2 36\r\n", drop.StatusText());
    EXPECT_EQ("+OK 2 messages 36 (octets)\r\n1 17\r\n2 19\r\n.\r\n", drop.ListingText(0));
    EXPECT_EQ("+OK 2 19\r\n", drop.ListingText(2));
    EXPECT_EQ("-ERR mail 3 not available\r\n", drop.ListingText(3));
    EXPECT_EQ("+OK\r\n1 20261201000000000\r\n2 20261202000000000\r\n.\r\n", drop.UniqueIdText(0));
    EXPECT_EQ("+OK 1 20261201000000000\r\n", drop.UniqueIdText(1));
    EXPECT_EQ("-ERR mail -2 not available\r\n", drop.UniqueIdText(-2));
    EXPECT_EQ(nullptr, drop.Entry(0));
    EXPECT_EQ(nullptr, drop.Entry(3));
}

// ClearMarks drops both marks, so that commit deletes nothing. With both marked again, STAT still
// reports 2 36. A file another descriptor holds under LOCK_EX is left in place, and nothing is
// logged for it.
TEST_F(PellarMaildrop, DeletionsHappenOnlyAtCommitAndSkipLockedFiles) {
    CMaildrop drop = Drop();
    ASSERT_TRUE(drop.Open("alice", "secret"));
    drop.Entry(1)->SetMark(true);
    drop.Entry(2)->SetMark(true);
    drop.ClearMarks();
    drop.CommitDeletions();
    EXPECT_TRUE(fs::exists(spool_ / "alice/20261201000000000.eml"));

    const std::string second = (spool_ / "alice/20261202000000000.x.eml").string();
    // flock locks belong to the open file description, so this separate open keeps the maildrop's
    // own lock attempt from succeeding.
    const int held = ::open(second.c_str(), O_RDONLY);
    ASSERT_EQ(0, ::flock(held, LOCK_EX));
    drop.Entry(1)->SetMark(true);
    drop.Entry(2)->SetMark(true);
    EXPECT_EQ("+OK 2 36\r\n", drop.StatusText());
    drop.CommitDeletions();
    ::close(held);
    EXPECT_FALSE(fs::exists(spool_ / "alice/20261201000000000.eml"));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(log_.empty());

    // After Release the maildrop holds no messages and no account directory.
    drop.Release();
    EXPECT_EQ(0, drop.Count());
    EXPECT_EQ("", drop.AccountDirectory());
}

// A failed load keeps the content loaded before. The cause logged depends on whether the file
// alone or the whole account directory is gone.
TEST_F(PellarMaildrop, LoadContentReportsTheCauseAndKeepsWhatItHeld) {
    CMaildrop drop = Drop();
    ASSERT_TRUE(drop.Open("alice", "secret"));
    CMaildropEntry& entry = *drop.Entry(1);
    ASSERT_TRUE(entry.LoadContent());
    EXPECT_EQ("Subject: a\r\n\r\none", entry.Content());
    fs::remove(spool_ / "alice/20261201000000000.eml");
    EXPECT_FALSE(entry.LoadContent());
    EXPECT_EQ("Subject: a\r\n\r\none", entry.Content());
    EXPECT_EQ(std::vector<std::string>{"The file could not be located."}, log_);

    log_.clear();
    fs::remove_all(spool_ / "alice");
    EXPECT_FALSE(drop.Entry(2)->LoadContent());
    const std::string expected =
        "Couldn't change the working drive and directory: " + (spool_ / "alice").string() + "!";
    EXPECT_EQ(std::vector<std::string>{expected}, log_);
}

// A shared lock held elsewhere lets reading through but blocks deletion. An exclusive lock blocks
// reading too and logs its cause. Once the descriptor is closed, deletion succeeds.
TEST_F(PellarMaildrop, ReadersShareAFileThatNoWriterHolds) {
    CMaildrop drop = Drop();
    ASSERT_TRUE(drop.Open("alice", "secret"));
    const std::string path = (spool_ / "alice/20261201000000000.eml").string();
    const int held = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(0, ::flock(held, LOCK_SH));
    EXPECT_TRUE(drop.Entry(1)->LoadContent());
    EXPECT_FALSE(drop.Entry(1)->DeleteFile());
    ASSERT_EQ(0, ::flock(held, LOCK_EX));
    EXPECT_FALSE(drop.Entry(1)->LoadContent());
    ::close(held);
    EXPECT_EQ(std::vector<std::string>{"SHARE.EXE was not loaded, or a shared region was locked."},
              log_);
    EXPECT_TRUE(drop.Entry(1)->DeleteFile());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(PellarMaildrop, UniqueIdOfANameWithoutDot) {
    // The entry is built directly from a shared spool path, a file name and number 1, without
    // opening an account.
    const CMaildropEntry entry(std::make_shared<const std::string>(spool_.string()), "nodot", 1);
    EXPECT_EQ("", entry.UniqueId());
    EXPECT_EQ(std::vector<std::string>{"Couldn't find '.' within mail filename!"}, log_);
}

}  // namespace
}  // namespace qv::pellar
