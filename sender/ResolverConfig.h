// The resolver settings Sendle uses: the system's, then LOCALDOMAIN, then the suite's own
// "resolv.conf" in the configuration directory.
#pragma once

#include <netinet/in.h>

#include <istream>
#include <string>
#include <vector>

namespace qv::sendle {

inline constexpr std::size_t kMaxNameServers = 3;
inline constexpr std::size_t kMaxSearchDomains = 6;
inline constexpr std::size_t kMaxDefaultSearch = 3;
inline constexpr std::size_t kMaxDomainText = 255;

struct CResolverSettings {
    std::vector<in_addr> nameServers;  // at most 3
    std::string defaultDomain;
    std::vector<std::string> searchList;
    bool searchGiven = false;  // a "search" line set the list; otherwise it is derived
    std::string lookup;        // "b" (bind) and "f" (file) letters of the first "lookup" line
    bool lookupSeen = false;
};

// LOCALDOMAIN: the value (at most 256 bytes) becomes the default domain; the search list is
// derived from it again.
void ApplyLocalDomain(CResolverSettings& settings, const std::string& value);

// The suite's "resolv.conf": "domain", "search", "nameserver", "lookup" lines. The file's
// name servers, when it names any, replace those known so far. With `localDomainSet` the
// "domain" and "search" lines are ignored.
void ApplyResolvConf(CResolverSettings& settings, std::istream& file, bool localDomainSet);

// Without a default domain, the part of the host name after its first "." (if any).
void ApplyHostNameDomain(CResolverSettings& settings, const std::string& hostName);

// Unless a "search" line gave it: the default domain, then its parents while they still
// have two dots, at most three entries in all.
void DeriveSearchList(CResolverSettings& settings);

}  // namespace qv::sendle
