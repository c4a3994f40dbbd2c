// Mail exchangers of a domain, most preferred first, and canonical names through the search
// list; the DNS queries are made by the resolver state of Resolver.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sendle {

// Result codes (the standard sysexits values).
inline constexpr int kExNoHost = 68;
inline constexpr int kExTempFail = 75;
inline constexpr int kExSoftware = 71;

inline constexpr std::size_t kMaxMxHosts = 19;
inline constexpr std::size_t kMxHostBufSize = 10240;

struct MxHost {
    std::string name;  // ends with "."
    std::uint16_t preference = 0;
    int weight = 0;
};

// Orders exchangers of equal preference differently from run to run: a hash of the name,
// seeded once per process from the millisecond clock.
int TieBreakWeight(std::string_view name, int seed);
int TieBreakSeed();

// Lower preference first (unsigned 16-bit), then lower weight.
void SortMxHosts(std::vector<MxHost>& hosts);

// The exchangers of `host`: their number (at least 1), or -1 with `resultCode` set to
// kExNoHost, kExTempFail or kExSoftware. Without MX data the list is the domain itself
// (canonicalised where the lookup says so); "[a.b.c.d]" is taken as written without a
// query. `droplocalhost` is shown in the trace and changes nothing.
int getmxrr(const std::string& host, std::vector<std::string>& hosts, bool droplocalhost,
            int& resultCode);

// Replaces `host` with its canonical name found through the search list (CNAMEs followed);
// `size` bounds the name like the caller's buffer. False when none was found.
bool getcanonname(std::string& host, std::size_t size, bool trymx);

}  // namespace qv::sendle
