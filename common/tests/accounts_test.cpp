// Password scrambling and the account scan of the spool directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "accounts/AccountList.h"
#include "accounts/Scramble.h"

namespace qv {
namespace {

using test::TempDir;
using testing::ElementsAre;
using testing::Key;
using testing::Pair;

TEST(Scramble, EachByteTimesAKeyByteAsFourUpperCaseHexDigits) {
    // 'a'*'a' = 0x24C1, 'b'*'b' = 0x2584, 'c'*'a' = 0x2583 (the key starts again).
    EXPECT_EQ("24C125842583", ScramblePassword("ab", "abc"));
    EXPECT_EQ("24C125842583", ScramblePassword("AB", "abc"));  // the key is lower case
    EXPECT_EQ("FE01", ScramblePassword("\xff", "\xff"));       // the largest product fits
    EXPECT_EQ("", ScramblePassword("", "secret"));
    // Characters above 127 key with their one-byte codes, lower-cased, whether the name is
    // written in UTF-8 ("J\xc3\x96RG") or in Latin-1: the setup and the tests agree on this.
    EXPECT_EQ("2E60725A6D8C2DDE2968", ScramblePassword("J\xc3\x96RG", "pw\xf6rd"));
    EXPECT_EQ("2E60725A6D8C2DDE2968", ScramblePassword("j\xf6rg", "pw\xf6rd"));
    EXPECT_EQ("abc", UnscramblePassword("ab", "24c125842583"));  // lower-case hex read too
    EXPECT_EQ("", UnscramblePassword("", "24C1"));
}

TEST(Scramble, RoundTrips) {
    struct Case {
        std::string account;
        std::string password;
    };
    const Case cases[] = {
        {"ann", "x"},
        {"ann", "a much longer password than the name"},
        {"J\xc3\xb6rg", "p\xe4ss w\xf6rd"},  // bytes above 127 in name and password
        {"\xc4\xd6\xdc", "\xff\x80\x01"},
        {"Capital", "Secret"},
        {"longer-account-name", "pw"},
    };
    for (const Case& c : cases) {
        const std::string scrambled = ScramblePassword(c.account, c.password);
        EXPECT_EQ(4 * c.password.size(), scrambled.size()) << c.account;
        EXPECT_EQ(c.password, UnscramblePassword(c.account, scrambled)) << c.account;
    }
}

class AccountScan : public testing::Test {
  protected:
    std::string AddAccount(const std::string& dir, const std::string& password,
                           const std::string& config = "") {
        spool_.Write(dir + "/password", password);
        if (!config.empty()) spool_.Write(dir + "/config", config);
        return spool_ / dir;
    }
    TempDir spool_;
};

TEST_F(AccountScan, YieldsDirectoriesWithPasswordFiles) {
    AddAccount("alice", "  plain secret \r\nsecond line ignored\r\n");
    AddAccount("Bob", ScramblePassword("bob", "b0b's") + "\r\n", "Password:\tqcrypt\r\n");
    std::filesystem::create_directories(spool_ / "carol");    // no password file
    AddAccount("dave", "QCRYPTED?\n", "Password: QCRYPT\n");  // only "qcrypt" scrambles
    AddAccount("erin", "", "Password:\tplain\n");             // no first line
    AddAccount(".hidden", "x");
    spool_.Write("frank", "a plain file is no account");

    CAccountList accounts;
    ASSERT_TRUE(accounts.Load(spool_.Path()));
    EXPECT_THAT(accounts.Snapshot()->passwords,
                ElementsAre(Pair("alice", "plain secret"), Pair("bob", "b0b's"),
                            Pair("dave", "QCRYPTED?")));
    std::string password;
    EXPECT_TRUE(accounts.Lookup("bob", &password));
    EXPECT_EQ("b0b's", password);
    EXPECT_FALSE(accounts.Lookup("Bob"));  // lookups are exact against lower-case names
}

TEST_F(AccountScan, ReloadPublishesANewTableAndLeavesSnapshotsAlone) {
    AddAccount("alice", "a\n");
    CAccountList accounts;
    ASSERT_TRUE(accounts.Load(spool_.Path()));
    const auto before = accounts.Snapshot();

    AddAccount("bob", "b\n");
    std::filesystem::remove_all(spool_ / "alice");
    ASSERT_TRUE(accounts.Reload());
    EXPECT_THAT(before->passwords, ElementsAre(Key("alice")));
    EXPECT_THAT(accounts.Snapshot()->passwords, ElementsAre(Key("bob")));

    std::filesystem::remove_all(spool_.Path());
    EXPECT_FALSE(accounts.Reload());
    EXPECT_TRUE(accounts.Snapshot()->passwords.empty());
}

TEST_F(AccountScan, ReadAccountPasswordTellsWhatIsMissing) {
    std::string password = "unchanged";
    EXPECT_EQ(PasswordFileResult::NoDirectory,
              ReadAccountPassword(spool_ / "nobody", "nobody", password));
    std::filesystem::create_directories(spool_ / "empty-dir");
    EXPECT_EQ(PasswordFileResult::NoPasswordFile,
              ReadAccountPassword(spool_ / "empty-dir", "empty-dir", password));
    EXPECT_EQ(PasswordFileResult::NoPassword,
              ReadAccountPassword(AddAccount("erin", ""), "erin", password));
    EXPECT_EQ("unchanged", password);
    // The POP3 login passes the name as the client sent it: the key is its lower case.
    const std::string dir =
        AddAccount("ann", ScramblePassword("ann", "pw") + "\n", "Password:\tqcrypt\n");
    EXPECT_EQ(PasswordFileResult::Ok, ReadAccountPassword(dir, "ANN", password));
    EXPECT_EQ("pw", password);
}

TEST_F(AccountScan, AccountDirectoryFindsTheDirectoryWhateverItsLetterCase) {
    const std::string bob = AddAccount("Bob", "b\n");
    const std::string ann = AddAccount("ann", "a\n");
    const struct {
        const char* account;
        std::string directory;
    } cases[] = {
        {"ann", ann},                   // exact name
        {"bob", bob},                   // the scan lowers "Bob"; delivery must still find it
        {"nobody", spool_ / "nobody"},  // no directory: the path it would have
        {"../ann", ""},                 // never a way out of the spool directory
        {"a/b", ""},
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.directory, AccountDirectory(spool_.Path(), c.account)) << c.account;
    }
}

}  // namespace
}  // namespace qv
