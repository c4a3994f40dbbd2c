// Resolver settings: the suite's resolv.conf, LOCALDOMAIN, the host name and the search list.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <sstream>

#include "ResolverConfig.h"

namespace qv::sendle {
namespace {

// The inet_pton result is ignored; every call here passes valid dotted text.
in_addr Address(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

std::vector<std::string> Servers(const CResolverSettings& s) {
    std::vector<std::string> out;
    // inet_ntoa returns a shared static buffer, so each text is copied into the vector before the
    // next call.
    for (const in_addr& a : s.nameServers) out.emplace_back(inet_ntoa(a));
    return out;
}

// Settings as they stand before resolv.conf is read: two servers, a domain, and a search list
// marked as given.
CResolverSettings System() {
    CResolverSettings s;
    s.nameServers = {Address("10.0.0.1"), Address("10.0.0.2")};
    s.defaultDomain = "corp.example";
    s.searchList = {"corp.example"};
    s.searchGiven = true;
    return s;
}

// Parsing and then deriving the search list, in that order, matches what each test expects of the
// finished settings.
CResolverSettings Apply(const std::string& file, bool localDomainSet = false,
                        CResolverSettings s = System()) {
    std::istringstream in(file);
    ApplyResolvConf(s, in, localDomainSet);
    DeriveSearchList(s);
    return s;
}

TEST(SendleResolvConf, FileNameServersReplaceTheSystemOnes) {
    EXPECT_EQ((std::vector<std::string>{"127.0.0.53"}),
              Servers(Apply("nameserver 127.0.0.53\nnameserver not-an-address\n")));
    EXPECT_EQ((std::vector<std::string>{"1.1.1.1", "2.2.2.2", "3.3.3.3"}),
              Servers(Apply("nameserver 1.1.1.1\nnameserver 2.2.2.2\n"
                            "nameserver\t3.3.3.3\nnameserver 4.4.4.4\n")));
    EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "10.0.0.2"}),
              Servers(Apply("nameserver bogus\n# nameserver 9.9.9.9\n")));
}

TEST(SendleResolvConf, DomainAndSearchLines) {
    const CResolverSettings domain = Apply("domain a.b.c.example\n");
    EXPECT_EQ("a.b.c.example", domain.defaultDomain);
    // A domain line yields the domain and its parents with at least two labels: "a.b.c.example"
    // gives three entries, ending at "c.example".
    EXPECT_EQ((std::vector<std::string>{"a.b.c.example", "b.c.example", "c.example"}),
              domain.searchList);

    const CResolverSettings search = Apply("search one.example two.example\r\n");
    // The first search entry becomes the default domain, and a CRLF line end is accepted.
    EXPECT_EQ("one.example", search.defaultDomain);
    EXPECT_EQ((std::vector<std::string>{"one.example", "two.example"}), search.searchList);

    const CResolverSettings many = Apply("search a b c d e f g h\n");
    // Eight search entries are cut to six.
    EXPECT_EQ(6u, many.searchList.size());

    // When LOCALDOMAIN is set, domain and search lines in the file are ignored.
    const CResolverSettings ignored = Apply("domain x.example\nsearch y.example\n", true);
    EXPECT_EQ("corp.example", ignored.defaultDomain);

    // Lines with no value leave the existing domain alone.
    const CResolverSettings empty = Apply("domain\nsearch   \n");
    EXPECT_EQ("corp.example", empty.defaultDomain);
}

TEST(SendleResolvConf, OnlyTheFirstLookupLineCounts) {
    const CResolverSettings s = Apply("lookup file bind\nlookup bind\n");
    // "lookup file bind" is stored as the first letters "fb"; the second lookup line changes
    // nothing.
    EXPECT_EQ("fb", s.lookup);
}

TEST(SendleLocalDomain, ReplacesTheDomainAndDerivesTheSearchList) {
    const struct {
        const char* value;
        std::vector<std::string> search;
    } cases[] = {
        {"x.y.example", {"x.y.example", "y.example"}},
        {"w.x.y.example", {"w.x.y.example", "x.y.example", "y.example"}},
        {"v.w.x.y.example", {"v.w.x.y.example", "w.x.y.example", "x.y.example"}},
        {"example", {"example"}},
    };
    // The derived list holds at most three names and stops before one-label parents:
    // "v.w.x.y.example" ends at "x.y.example", while a one-label value lists only itself.
    for (const auto& c : cases) {
        CResolverSettings s = System();
        ApplyLocalDomain(s, c.value);
        DeriveSearchList(s);
        EXPECT_EQ(c.value, s.defaultDomain);
        EXPECT_EQ(c.search, s.searchList) << c.value;
    }
}

TEST(SendleHostName, GivesTheDomainOnlyWhenThereIsNone) {
    CResolverSettings s;
    // The host name's part after its first dot becomes the domain only while none is set; a
    // one-label name gives none, and an empty domain derives an empty search list.
    ApplyHostNameDomain(s, "mail.office.example");
    EXPECT_EQ("office.example", s.defaultDomain);
    ApplyHostNameDomain(s, "other.host.example");
    EXPECT_EQ("office.example", s.defaultDomain);
    CResolverSettings bare;
    ApplyHostNameDomain(bare, "vm");
    DeriveSearchList(bare);
    EXPECT_EQ("", bare.defaultDomain);
    EXPECT_TRUE(bare.searchList.empty());
}

}  // namespace
}  // namespace qv::sendle
