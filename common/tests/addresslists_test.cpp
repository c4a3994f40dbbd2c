// The domain, alias and block list files, and how CMailAddress judges addresses with them.
#include "accounts/AddressLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "TempDir.h"
#include "accounts/AccountList.h"
#include "accounts/MailAddress.h"
#include "store/LockedFile.h"

namespace qv {
namespace {

using test::TempDir;
using testing::ElementsAre;
using testing::Pair;

// Fixture holding a temporary configuration directory with a spool of three accounts, ann, bob and
// carl, each with a one-line password file. The alias list is built on `accounts_`, so alias
// targets are checked against those three names. Because `aliasList_` is declared after
// `accounts_`, member initialization order guarantees the account list exists before the alias
// list is handed a reference to it.
class Lists : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"ann", "bob", "carl"})
            config_.Write(std::string("spool/") + name + "/password", "pw\n");
        // The accounts must be loaded before any alias file is read. Alias lines whose target is
        // not a known account are dropped when the file is loaded, so an empty account list would
        // empty every alias table.
        ASSERT_TRUE(accounts_.Load(config_ / "spool"));
    }
    // Overwrites both list files, reloads both lists and bundles them with the accounts into a
    // `CAddressLists`. Each test keeps the returned bundle, or builds its own with `Of`, to judge
    // `CMailAddress` objects.
    CAddressLists Load(const std::string& domains, const std::string& aliases) {
        config_.Write("domains", domains);
        config_.Write("aliases", aliases);
        EXPECT_TRUE(domainList_.LoadFile(config_ / "domains"));
        EXPECT_TRUE(aliasList_.LoadFile(config_ / "aliases"));
        return CAddressLists::Of(accounts_, domainList_, aliasList_);
    }

    TempDir config_;
    CAccountList accounts_;
    CDomainList domainList_;
    CAliasList aliasList_{accounts_};
};

TEST_F(Lists, DomainEntriesAreKeptExactlyAsWritten) {
    // The comment line is skipped and CRLF is stripped. The trailing space in "trailing.org " is
    // kept, the blank line becomes an empty entry, and the last line is kept although it has no
    // line end. That gives five entries in file order.
    Load("# comment\r\nexample.org\r\nUPPER.org\r\ntrailing.org \r\n\r\nlast.org", "");
    EXPECT_THAT(domainList_.Snapshot()->entries,
                ElementsAre("example.org", "UPPER.org", "trailing.org ", "", "last.org"));
    EXPECT_TRUE(domainList_.IsLocalDomain("example.org"));
    // The empty entry from the blank line makes the empty domain local. List lookups are exact and
    // case-sensitive, so "EXAMPLE.org" misses.
    EXPECT_TRUE(domainList_.IsLocalDomain(""));
    EXPECT_FALSE(domainList_.IsLocalDomain("EXAMPLE.org"));

    const auto lists = CAddressLists::Of(accounts_, domainList_, aliasList_);
    EXPECT_FALSE(CMailAddress("x@UPPER.org", lists).IsLocalDomain());  // compared in lower case
    EXPECT_FALSE(CMailAddress("x@trailing.org", lists).IsLocalDomain());
    EXPECT_TRUE(CMailAddress("x@Example.ORG", lists).IsLocalDomain());
    // "x@" splits into an empty domain, which matches the empty entry from the blank line.
    EXPECT_TRUE(CMailAddress("x@", lists).IsLocalDomain());  // empty domain
}

TEST_F(Lists, AliasChainsCountOnlyEarlierLines) {
    Load("example.org\n",
         "# chains must be written target-first\n"
         "early: later\n"  // "later" is no account yet and no earlier key: dropped
         "later: ann\n"
         "late:  LATER \n"  // through the earlier key to ann
         "no colon line\n"
         "ghost: nobody\n"  // not an account: dropped
         "Sales@Example.org: bob\n"
         "sales@example.org: carl\n");  // a repeated key overwrites
    // Keys and targets are trimmed and lower-cased, so " LATER " finds the key "later". A target
    // resolves only through an account or a key from an earlier line. That is why "early" is
    // dropped while "late" reaches ann. The second sales line replaces the first.
    EXPECT_THAT(
        aliasList_.Snapshot()->targets,
        ElementsAre(Pair("late", "ann"), Pair("later", "ann"), Pair("sales@example.org", "carl")));
    std::string account;
    EXPECT_TRUE(aliasList_.Lookup("late", &account));
    EXPECT_EQ("ann", account);
}

TEST_F(Lists, WildcardAndBareLocalPartAreTriedInDifferentOrders) {
    const auto lists = Load("example.org\n", "info: ann\n*@example.org: bob\n");
    const CMailAddress address("Info@Example.org", lists);
    EXPECT_EQ("info", address.LocalPart());
    EXPECT_EQ("example.org", address.Domain());
    EXPECT_TRUE(address.IsValidRecipient());
    // The address lower-cases its local part and domain. It tries "*@example.org" before the bare
    // key "info", so the wildcard's bob wins. Without a domain, only the bare key applies and
    // gives ann.
    EXPECT_EQ("bob", address.ResolveAlias());  // the wildcard comes before the bare local part
    EXPECT_EQ("ann", CMailAddress("info", lists).ResolveAlias());
}

TEST_F(Lists, JudgesRecipients) {
    const auto lists = Load("example.org\n", "postmaster: ann\nsales@example.org: bob\n");
    struct Case {
        const char* address;
        bool local;
        bool valid;
        const char* resolved;
    };
    // Each row gives IsLocalDomain, IsValidRecipient and ResolveAlias. When nothing resolves,
    // ResolveAlias returns the lower-cased local part, even for an invalid local name such as
    // "nobody". A remote address counts as valid only if it has a local part.
    const Case cases[] = {
        {"ann@example.org", true, true, "ann"},
        {"ANN@EXAMPLE.ORG", true, true, "ann"},
        {"postmaster@example.org", true, true, "ann"},
        {"sales@example.org", true, true, "bob"},
        {"nobody@example.org", true, false, "nobody"},
        {"carl", true, true, "carl"},       // no "@": local, an account
        {"postmaster", true, true, "ann"},  // no "@": a bare alias key
        {"stranger", true, false, "stranger"},
        {"ann@", true, true, "ann"},  // ends in "@": empty domain, local
        {"x@remote.net", false, true, "x"},
        {"@remote.net", false, false, ""},     // remote without local part
        {"a@b@remote.net", false, true, "a"},  // a second "@" stays in the domain
    };
    for (const Case& c : cases) {
        const CMailAddress address(c.address, lists);
        EXPECT_EQ(c.local, address.IsLocalDomain()) << c.address;
        EXPECT_EQ(c.valid, address.IsValidRecipient()) << c.address;
        EXPECT_EQ(c.resolved, address.ResolveAlias()) << c.address;
    }
    // The address splits at its first "@", so everything after it, including the second "@", is
    // the domain.
    EXPECT_EQ("b@remote.net", CMailAddress("a@b@remote.net", lists).Domain());
}

TEST_F(Lists, BlockListSplitsSendersAndHosts) {
    config_.Write("blocklist",
                  "# blocked\na@x.org\nb@x.org\nc@x.org\nd@x.org\ne@x.org\nf@x.org\n10.0.0.1\n");
    CBlockList block;
    ASSERT_TRUE(block.LoadFile(config_ / "blocklist"));
    // In this file the six lines containing "@" land in `senders` and the address-only line lands
    // in `hosts`. The comment line goes to neither.
    EXPECT_EQ(6U, block.Snapshot()->senders.size());
    EXPECT_THAT(block.Snapshot()->hosts, ElementsAre("10.0.0.1"));
    EXPECT_TRUE(block.IsBlockedSender("c@x.org"));
    // Sender lookups are exact, so a different letter case misses.
    EXPECT_FALSE(block.IsBlockedSender("C@x.org"));
    EXPECT_TRUE(block.IsBlockedHost("10.0.0.1"));
    EXPECT_FALSE(block.IsBlockedHost("10.0.0.2"));
}

TEST_F(Lists, LoadByVariableAndFailuresLeaveEmptyLists) {
    config_.Write("domains", "example.org\n");
    ::setenv("QV_STORE_TEST_DIR", config_.Path().c_str(), 1);
    CDomainList domains;
    EXPECT_TRUE(domains.Load("domains", "QV_STORE_TEST_DIR"));
    EXPECT_EQ(config_ / "domains", domains.Path());
    EXPECT_TRUE(domains.IsLocalDomain("example.org"));

    std::filesystem::remove(config_ / "domains");
    // A reload that cannot read the file fails and leaves an empty list, not the previous entries.
    EXPECT_FALSE(domains.Reload());
    EXPECT_FALSE(domains.IsLocalDomain("example.org"));

    ::unsetenv("QV_STORE_TEST_DIR");
    // With the variable unset, there is no directory to load from, so `Load` fails.
    EXPECT_FALSE(domains.Load("domains", "QV_STORE_TEST_DIR"));
}

// `Reload` must publish each table whole. A reader that takes a snapshot must see either the old
// table or the new one, each holding all 2000 entries up to d1999.org, while 50 reloads run on the
// main thread.
TEST_F(Lists, ReaderThreadsNeverSeeAHalfBuiltList) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "d" + std::to_string(i) + ".org\n";
    config_.Write("domains", many);
    ASSERT_TRUE(domainList_.LoadFile(config_ / "domains"));
    std::atomic<bool> done{false};
    // Counts snapshots that were short or lacked the last entry. It is atomic because the reader
    // thread writes it while the main thread reads it after `join`.
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const auto table = domainList_.Snapshot();
            if (table->entries.size() != 2000 || !table->IsLocalDomain("d1999.org")) ++torn;
        }
    });
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(domainList_.Reload());
    done = true;
    reader.join();
    EXPECT_EQ(0, torn.load());
}

}  // namespace
}  // namespace qv
