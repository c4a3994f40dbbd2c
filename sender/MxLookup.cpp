// MX lookup and canonical names: queries through glibc's resolver, answers walked with
// dn_skipname and dn_expand.
#include "MxLookup.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

#include "DnsAnswer.h"
#include "Output.h"
#include "Resolver.h"
#include "SendleTexts.h"
#include "text/TextCase.h"

namespace qv::sendle {

namespace {

// Modulus of the tie-break hash; the caller keeps only the low eight bits of the result.
constexpr int kWeightModulus = 2003;
// Size limit handed to getcanonname, kept two below the host buffer size.
constexpr std::size_t kCanonNameSize = kMxHostBufSize - 2;

// The MX records of the answer, at most kMaxMxHosts and as many names as MXHostBuf holds.
std::vector<MxHost> CollectMxHosts(const dns::Answer& answer, const unsigned char* at) {
    std::vector<MxHost> hosts;
    // Each kept name charges its length plus one against this budget, so "mx.example." costs 12.
    // The walk stops at the first name that no longer fits.
    std::size_t space = kMxHostBufSize - 1;
    dns::Record record;
    for (int left = dns::AnswerCount(answer);
         left > 0 && at < answer.End() && hosts.size() < kMaxMxHosts; --left) {
        if (!dns::NextRecord(answer, at, record)) break;
        // Records of other types, such as a CNAME, are traced and skipped, but each still uses up
        // one of the answer count.
        if (record.type != ns_t_mx) {
            PrintF(kTextTraceUnexpectedType, record.type, record.dataLength);
            continue;
        }
        MxHost host;
        // MX data is a 16-bit preference followed by the exchange name. A record too short for
        // that, or one with a bad name, ends the walk and keeps the hosts found so far.
        if (record.dataLength < 2 || !dns::ExpandName(answer, record.data + 2, host.name)) break;
        host.preference = dns::Get16(record.data);
        // Names are kept fully qualified, with a trailing dot.
        if (host.name.empty() || host.name.back() != '.') host.name += '.';
        if (host.name.size() + 1 > space) break;
        space -= host.name.size() + 1;
        host.weight = TieBreakWeight(host.name, TieBreakSeed());
        hosts.push_back(std::move(host));
    }
    return hosts;
}

int Fallback(const std::string& host, std::vector<std::string>& hosts, bool canonicalise) {
    std::string entry = host;
    const std::size_t close = host.find(']');
    if (!host.empty() && host.front() == '[' && close != host.npos) {
        std::string inner = host.substr(1, close - 1);
        if (!dns::IsDottedAddress(inner)) {
            entry = std::move(inner);
            canonicalise = true;
        }
    }
    // Only a name that getcanonname accepted and that still lacks a final dot gets one.
    if (canonicalise && getcanonname(entry, kCanonNameSize, false) && !entry.empty() &&
        entry.back() != '.') {
        entry += '.';
    }
    // The single host replaces whatever the list held, and the count returned is always 1.
    hosts.assign(1, entry);
    return 1;
}

int LookUpMx(const std::string& host, std::vector<std::string>& hosts, int& resultCode) {
    // Bracketed hosts skip the DNS query entirely.
    if (!host.empty() && host.front() == '[') return Fallback(host, hosts, false);
    res_state state = ReadyResolverState();
    if (state == nullptr) {
        resultCode = kExTempFail;
        return -1;
    }
    dns::Answer answer;
    // Cleared so that the trace shows the errno of this search alone.
    errno = 0;
    answer.length =
        res_nsearch(state, host.c_str(), ns_c_in, ns_t_mx, answer.bytes, dns::kAnswerSize);
    if (answer.length < 0) {
        const int hostError = state->res_h_errno;
        PrintF(kTextTraceSearchFailed, host.empty() ? kTextTraceNullHost : host, errno, hostError);
        // HOST_NOT_FOUND and TRY_AGAIN fail with a result code. NO_RECOVERY uses the host as
        // given. NO_DATA, a name without MX records, uses the host canonicalised.
        switch (hostError) {
            case HOST_NOT_FOUND:
                resultCode = kExNoHost;
                return -1;
            case TRY_AGAIN:
                resultCode = kExTempFail;
                return -1;
            case NO_RECOVERY:
                return Fallback(host, hosts, false);
            case NO_DATA:
                return Fallback(host, hosts, true);
            default:
                PrintF(kTextTraceImpossibleHErrno, host, hostError);
                resultCode = kExSoftware;
                return -1;
        }
    }
    const unsigned char* at = dns::SkipQuestions(answer);
    // An answer whose question section cannot be walked, or one with no usable MX record, falls
    // back to the host itself.
    if (at == nullptr) return Fallback(host, hosts, false);
    std::vector<MxHost> found = CollectMxHosts(answer, at);
    if (found.empty()) return Fallback(host, hosts, false);
    SortMxHosts(found);
    hosts.clear();
    for (MxHost& entry : found) hosts.push_back(std::move(entry.name));
    return static_cast<int>(hosts.size());
}

}  // namespace

int TieBreakWeight(std::string_view name, int seed) {
    int h = seed;
    for (const char raw : name) {
        // Bytes above 127 count as negative numbers (signed char), letters as lower case.
        const int c =
            static_cast<signed char>(ToLowerAscii(raw));  // NOLINT(bugprone-signed-char-misuse)
        // Example: with seed 1 and name "A", c is 'a' (97), so h = (2 ^ 97) % 2003 = 99, and 99 &
        // 0xff gives 99.
        h = ((h * 2) ^ c) % kWeightModulus;
    }
    return h & 0xff;
}

int TieBreakSeed() {
    // Computed once per process, so every lookup in one run breaks ties the same way. It is the
    // low 16 bits of a steady-clock millisecond count, with 0 turned into 1.
    static const int seed = [] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        const int masked = static_cast<int>(ms & 0xffff);
        return masked == 0 ? 1 : masked;
    }();
    return seed;
}

void SortMxHosts(std::vector<MxHost>& hosts) {
    // Lower preference comes first, then lower weight: (10, 200), (5, 50), (10, 20) sort to (5,
    // 50), (10, 20), (10, 200).
    auto before = [](const MxHost& a, const MxHost& b) {
        return a.preference < b.preference || (a.preference == b.preference && a.weight < b.weight);
    };
    // Selection by exchange: every later entry that beats the current one is swapped in.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        for (std::size_t j = i + 1; j < hosts.size(); ++j) {
            if (before(hosts[j], hosts[i])) std::swap(hosts[i], hosts[j]);
        }
    }
}

int getmxrr(const std::string& host, std::vector<std::string>& hosts, bool droplocalhost,
            int& resultCode) {
    PrintF(kTextTraceGetmxrr, host, droplocalhost ? 1 : 0);
    // An allocation failure while building the names or lists becomes a return of -1.
    try {
        return LookUpMx(host, hosts, resultCode);
    } catch (const std::bad_alloc&) {
        Print(kTextTraceNoMemoryMx);
        return -1;
    }
}

}  // namespace qv::sendle
