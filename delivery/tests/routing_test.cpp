// Routing of one recipient, and the texts of the file-error causes.
#include "Routing.h"

#include <gtest/gtest.h>

#include <memory>

#include "DeliveryTexts.h"
#include "text/Format.h"

namespace qv::sortwell {
namespace {

CAddressLists Lists() {
    auto accounts = std::make_shared<AccountTable>();
    accounts->passwords = {{"bob", "x"}, {"ann", "y"}, {"max", "z"}};
    auto domains = std::make_shared<DomainTable>();
    domains->entries = {"example.org", "Upper.org", "wild.example"};
    auto aliases = std::make_shared<AliasTable>();
    aliases->targets = {{"info", "ann"}, {"sales@example.org", "bob"}, {"*@wild.example", "max"}};
    return {accounts, domains, aliases};
}

TEST(ChooseRoute, FollowsTheAddressRulesInTheirOrder) {
    const struct {
        const char* recipient;
        Route route;
    } cases[] = {
        {"bob@example.org", Route::Local},
        {"BOB@Example.ORG", Route::Local},  // both parts are compared in lower case
        {"bob", Route::Local},              // no "@": a local address
        {"bob@", Route::Local},             // an empty domain is local
        {"info", Route::Local},             // bare alias
        {"info@example.org", Route::Local},
        {"sales@example.org", Route::Local},  // full-address alias
        {"anyone@wild.example", Route::Local},
        {"nobody@example.org", Route::Error},  // local domain, neither account nor alias
        {"nobody", Route::Error},
        {"bob@upper.org", Route::Outgoing},   // domain entries match only as written
        {"@remote.net", Route::Error},        // remote without local part
        {"bob@remote.net", Route::Outgoing},  // remote: never looked up in the lists
        {"info@remote.net", Route::Outgoing},
    };
    const CAddressLists lists = Lists();
    for (const auto& c : cases) {
        EXPECT_EQ(c.route, ChooseRoute(CMailAddress(c.recipient, lists))) << c.recipient;
    }
}

TEST(FileErrorText, NamesEveryCauseAndFallsBackForOthers) {
    EXPECT_EQ("An unspecified error occurred.", FileErrorText(FileErrorCause::Generic));
    EXPECT_EQ("The file could not be located.", FileErrorText(FileErrorCause::FileNotFound));
    EXPECT_EQ("All or part of the path is invalid.", FileErrorText(FileErrorCause::BadPath));
    EXPECT_EQ("The file could not be accessed.", FileErrorText(FileErrorCause::AccessDenied));
    EXPECT_EQ("There was an attempt to lock a region that was already locked.",
              FileErrorText(FileErrorCause::LockViolation));
    EXPECT_EQ("The disk is full.", FileErrorText(FileErrorCause::DiskFull));
    EXPECT_EQ("The end of file was reached.", FileErrorText(FileErrorCause::EndOfFile));
    EXPECT_EQ("Unknown error.", FileErrorText(static_cast<FileErrorCause>(15)));
    EXPECT_EQ("Unknown error.", FileErrorText(static_cast<FileErrorCause>(-1)));
}

TEST(DeliveryTexts, FailureTextTakesTheFileName) {
    EXPECT_EQ("Error while delivering mail 20261207130509000.eml",
              Format(kLogDeliveryFailed, "20261207130509000.eml"));
}

}  // namespace
}  // namespace qv::sortwell
