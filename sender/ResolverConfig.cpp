// Reading the resolver settings from LOCALDOMAIN and the suite's "resolv.conf".
#include "ResolverConfig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <sstream>
#include <string_view>

namespace qv::sendle {

namespace {

// Only this many bytes of a line are looked at; the rest of a longer line is ignored.
constexpr std::size_t kMaxConfLine = 511;
constexpr std::size_t kMaxLocalDomain = 256;
// Only letters count toward this limit; for example, "bind file bind" gives "bfb".
constexpr std::size_t kMaxLookupWords = 4;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The value after the keyword at the start of the line, or nothing when the line does not
// begin with it; white space after the keyword is skipped.
bool KeywordValue(std::string_view line, std::string_view keyword, std::string_view& value) {
    if (line.substr(0, keyword.size()) != keyword) return false;
    value = line.substr(keyword.size());
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return true;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool ParseDotted(std::string_view text, in_addr& address) {
    return inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

void SetDomain(CResolverSettings& settings, std::string_view value) {
    // Clearing searchGiven makes DeriveSearchList rebuild the list from this domain, dropping any
    // earlier "search" list.
    settings.defaultDomain = std::string(value.substr(0, kMaxDomainText));
    settings.searchGiven = false;
}

void SetSearch(CResolverSettings& settings, std::string_view value) {
    // Only the first 255 bytes are split. The caller ensures there is at least one word, which
    // becomes the default domain; words after the sixth are dropped.
    std::vector<std::string> words = Words(value.substr(0, kMaxDomainText));
    if (words.size() > kMaxSearchDomains) words.resize(kMaxSearchDomains);
    settings.defaultDomain = words.front();
    settings.searchList = std::move(words);
    settings.searchGiven = true;
}

void SetLookup(CResolverSettings& settings, std::string_view value) {
    // Only the first "lookup" line with a value counts; words other than "bind" and "file" are
    // skipped, so "file nis bind" gives "fb".
    if (settings.lookupSeen) return;
    settings.lookupSeen = true;
    for (const std::string& word : Words(value)) {
        if (settings.lookup.size() == kMaxLookupWords) break;
        if (word == "bind") settings.lookup += 'b';
        if (word == "file") settings.lookup += 'f';
    }
}

// A value that is not a dotted IPv4 address is skipped.
void AddNameServer(std::vector<in_addr>& servers, std::string_view value) {
    const std::vector<std::string> words = Words(value);
    in_addr address{};
    // Only the first word is parsed, and addresses after the third are ignored.
    if (servers.size() < kMaxNameServers && !words.empty() && ParseDotted(words.front(), address)) {
        servers.push_back(address);
    }
}

}  // namespace

void ApplyLocalDomain(CResolverSettings& settings, const std::string& value) {
    SetDomain(settings, std::string_view(value).substr(0, kMaxLocalDomain));
}

void ApplyResolvConf(CResolverSettings& settings, std::istream& file, bool localDomainSet) {
    std::vector<in_addr> fileServers;
    for (std::string raw; std::getline(file, raw);) {
        const std::string_view line = std::string_view(raw).substr(0, kMaxConfLine);
        std::string_view value;
        if (KeywordValue(line, "domain", value)) {
            // Later lines override earlier ones: the last "domain" or "search" line decides the
            // default domain and whether the list is derived.
            if (!localDomainSet && !value.empty()) SetDomain(settings, value);
        } else if (KeywordValue(line, "search", value)) {
            if (!localDomainSet && !Words(value).empty()) SetSearch(settings, value);
        } else if (KeywordValue(line, "nameserver", value)) {
            AddNameServer(fileServers, value);
        } else if (KeywordValue(line, "lookup", value)) {
            if (!value.empty()) SetLookup(settings, value);
        }
    }
    if (!fileServers.empty()) settings.nameServers = std::move(fileServers);
}

void ApplyHostNameDomain(CResolverSettings& settings, const std::string& hostName) {
    if (!settings.defaultDomain.empty()) return;
    const std::size_t dot = hostName.find('.');
    // Example: "mx1.example.org" gives "example.org"; a name without a dot, or an empty one after
    // gethostname failed, leaves the domain empty.
    if (dot != hostName.npos) settings.defaultDomain = hostName.substr(dot + 1);
}

void DeriveSearchList(CResolverSettings& settings) {
    if (settings.searchGiven) return;
    settings.searchList.clear();
    if (settings.defaultDomain.empty()) return;
    std::string_view entry = settings.defaultDomain;
    settings.searchList.emplace_back(entry);
    auto dots = std::count(entry.begin(), entry.end(), '.');
    // Example: "a.b.example.org" gives itself, "b.example.org" and "example.org";
    // "mail.example.org" gives itself and "example.org", so a single-label parent is never added.
    while (dots >= 2 && settings.searchList.size() < kMaxDefaultSearch) {
        entry.remove_prefix(entry.find('.') + 1);
        settings.searchList.emplace_back(entry);
        --dots;
    }
}

}  // namespace qv::sendle
