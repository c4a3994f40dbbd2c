// getcanonname: a host name made canonical by trying it in each domain of the search list,
// with query types ANY, then A (then MX), and CNAMEs followed.
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "DnsAnswer.h"
#include "MxLookup.h"
#include "Output.h"
#include "Resolver.h"
#include "SendleTexts.h"

namespace qv::sendle {

namespace {

// Counted over the whole search, restarts included: the eleventh CNAME fails it with NO_RECOVERY.
constexpr int kMaxCnameSteps = 10;
// Host and domain are each cut to this many characters before they are joined.
constexpr std::size_t kMaxNamePart = 256;

const char* TypeName(int type) {
    switch (type) {
        case ns_t_any:
            return kTextTypeAny;
        case ns_t_a:
            return kTextTypeA;
        case ns_t_mx:
            return kTextTypeMx;
        default:
            return kTextTypeUnknown;
    }
}

// What the search does after one domain was tried.
enum class Step { NextDomain, Stop, Restart, Fail };

// One search over the caller's resolver state and host string, which it rewrites on each CNAME and
// on success; the CNAME count lives across restarts, the matches are cleared on each pass.
class CCanonSearch {
  public:
    CCanonSearch(struct __res_state& state, std::string& host, std::size_t size, bool trymx)
        : state_(state), host_(host), size_(size), trymx_(trymx) {}

    // A CNAME restarts the pass with the new host, and an address match beats an MX match. Host
    // "mail", domain "example.org" and size 64 give "mail.example.org", at most 63 characters.
    bool Run() {
        for (;;) {
            const Step step = TryDomains();
            if (step == Step::Fail) return false;
            if (step != Step::Restart) break;
        }
        const std::optional<std::string>& domain = found_ ? found_ : mxMatch_;
        if (!domain) return false;
        std::string name = host_.substr(0, kMaxNamePart);
        if (!domain->empty()) {
            name += '.';
            name.append(*domain, 0, kMaxNamePart);
        }
        host_ = name.substr(0, size_ - 1);
        return true;
    }

  private:
    // The domains to try the host in; a final "." of the host is dropped when the host is
    // tried as it stands only.
    std::vector<std::string> Domains() {
        const auto dots = std::count(host_.begin(), host_.end(), '.');
        const bool absolute = !host_.empty() && host_.back() == '.';
        std::vector<std::string> domains;
        if (dots > 0) domains.emplace_back();
        // Only relative names use the search list, up to MAXDNSRCH entries or the first null one.
        if (!absolute && (state_.options & RES_DNSRCH) != 0) {
            for (int i = 0; i < MAXDNSRCH && state_.dnsrch[i] != nullptr; ++i) {
                domains.emplace_back(state_.dnsrch[i]);
            }
        } else if (dots == 0 && (state_.options & RES_DEFNAMES) != 0) {
            domains.emplace_back(state_.defdname);
        } else if (absolute) {
            // An absolute host always contains a dot, so it always comes here and is tried only as
            // it stands: "host.example." becomes "host.example" with the domain list {""}.
            host_.pop_back();
        }
        return domains;
    }

    // Domains are rebuilt on each pass, since a CNAME changes the host; Stop after the last domain
    // leaves the choice to the matches recorded.
    Step TryDomains() {
        found_.reset();
        mxMatch_.reset();
        sawMx_ = false;
        for (const std::string& domain : Domains()) {
            const Step step = TryDomain(domain);
            if (step != Step::NextDomain) return step;
        }
        return Step::Stop;
    }

    // After ANY comes A; after A comes MX when no MX was seen and MX matches are wanted.
    int NextType(int type) const {
        if (type == ns_t_any) return ns_t_a;
        if (type == ns_t_a && !sawMx_ && trymx_) return ns_t_mx;
        return 0;
    }

    // Queries ANY, then A, then MX as NextType allows; an empty domain passes null so the host is
    // queried as it stands.
    Step TryDomain(const std::string& domain) {
        for (int type = ns_t_any; type != 0;) {
            PrintF(kTextTraceTrying, host_, domain, TypeName(type));
            dns::Answer answer;
            // Cleared so a stale errno is not read as ECONNREFUSED.
            errno = 0;
            answer.length =
                res_nquerydomain(&state_, host_.c_str(), domain.empty() ? nullptr : domain.c_str(),
                                 ns_c_in, type, answer.bytes, dns::kAnswerSize);
            if (answer.length < 0) {
                PrintF(kTextTraceNo, errno, state_.res_h_errno);
                // A refused connection or a temporary failure ends the whole search, leaving
                // TRY_AGAIN in the state for the caller.
                if (errno == ECONNREFUSED || state_.res_h_errno == TRY_AGAIN) {
                    state_.res_h_errno = TRY_AGAIN;
                    return Step::Fail;
                }
                // HOST_NOT_FOUND says the name does not exist, so no other type is tried in this
                // domain; other errors go on to the next type.
                if (state_.res_h_errno != HOST_NOT_FOUND && NextType(type) != 0) {
                    type = NextType(type);
                    continue;
                }
                // Once an MX match is held, a failed domain ends the search instead of trying
                // later ones.
                return mxMatch_ ? Step::Stop : Step::NextDomain;
            }
            Print(kTextTraceYes);
            const Step step = ReadAnswer(answer, domain);
            if (step != Step::NextDomain) return step;
            type = NextType(type);
        }
        return Step::NextDomain;
    }

    // An A record, or an MX when the host is tried as it stands, is an address match; an MX in a
    // search domain records the first such domain when MX matches are wanted. The first CNAME ends
    // the walk.
    Step ReadAnswer(const dns::Answer& answer, const std::string& domain) {
        const unsigned char* at = dns::SkipQuestions(answer);
        if (at == nullptr) {
            PrintF(kTextTraceQdcount, dns::QuestionCount(answer));
            return Step::Fail;
        }
        bool addressMatch = false;
        dns::Record record;
        for (int left = dns::AnswerCount(answer); left > 0 && dns::NextRecord(answer, at, record);
             --left) {
            if (record.type == ns_t_a) {
                addressMatch = true;
            } else if (record.type == ns_t_mx) {
                sawMx_ = true;
                if (domain.empty()) {
                    addressMatch = true;
                } else if (trymx_ && !mxMatch_) {
                    mxMatch_ = domain;
                }
            } else if (record.type == ns_t_cname) {
                return FollowCname(answer, record);
            }
        }
        if (!addressMatch) return Step::NextDomain;
        found_ = domain;
        return Step::Stop;
    }

    Step FollowCname(const dns::Answer& answer, const dns::Record& record) {
        if (++cnameSteps_ > kMaxCnameSteps) {
            PrintF(kTextTraceCnameLoop, host_);
            state_.res_h_errno = NO_RECOVERY;
            return Step::Fail;
        }
        std::string target;
        if (!dns::ExpandName(answer, record.data, target)) return Step::NextDomain;
        host_ = target.substr(0, size_ - 1);
        return Step::Restart;
    }

    struct __res_state& state_;
    std::string& host_;
    std::size_t size_;
    bool trymx_;
    int cnameSteps_ = 0;
    bool sawMx_ = false;
    std::optional<std::string> found_;
    std::optional<std::string> mxMatch_;
};

}  // namespace

// `size` counts a terminator as a C buffer does, so the result keeps at most size - 1 characters;
// `host` may be rewritten even when false is returned.
bool getcanonname(std::string& host, std::size_t size, bool trymx) {
    PrintF(kTextTraceGetcanonname, host);
    res_state state = ReadyResolverState();
    if (state == nullptr || size == 0) return false;
    return CCanonSearch(*state, host, size, trymx).Run();
}

}  // namespace qv::sendle
