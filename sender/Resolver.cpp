// The calling thread's resolver state over glibc's stub resolver (res_ninit and friends).
#include "Resolver.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace qv::sendle {

namespace {

// Handed to the stub resolver in ResolverInit as its per-query timeout in seconds (retrans) and
// its number of attempts (retry).
constexpr int kRetransmitSeconds = 5;
constexpr int kRetries = 4;
constexpr int kDnsPort = 53;
// Room for the host name and its terminating NUL; gethostname is given one byte less, so the
// zero-filled buffer still ends in NUL when the name is cut.
constexpr std::size_t kHostNameSize = 256;
// The suite's resolv.conf is read from the directory this variable names; without it only the
// system settings, LOCALDOMAIN and the host name count.
constexpr const char* kConfigDirVariable = "MAILCONFIGDIR";
constexpr const char* kResolvConfName = "/resolv.conf";

// A state that res_ninit filled; res_nclose closes its socket when it goes.
class CResolverStateHolder {
  public:
    CResolverStateHolder() = default;
    CResolverStateHolder(const CResolverStateHolder&) = delete;
    CResolverStateHolder& operator=(const CResolverStateHolder&) = delete;
    ~CResolverStateHolder() {
        if (initialised_) res_nclose(&state_);
    }
    // Records success so that the destructor calls res_nclose only on a state that res_ninit
    // accepted; after a failed Init nothing is closed.
    bool Init() { return initialised_ = res_ninit(&state_) == 0; }
    struct __res_state& State() {
        return state_;
    }

  private:
    struct __res_state state_ {};
    bool initialised_ = false;
};

// Each thread holds its own state, so lookups on different threads do not share the resolver's
// socket or settings.
thread_local std::unique_ptr<CResolverStateHolder> tState;

CResolverSettings SystemSettings(const struct __res_state& system) {
    CResolverSettings settings;
    // Only IPv4 servers are kept, in the system's order and at most kMaxNameServers of them; other
    // families are skipped.
    for (int i = 0; i < system.nscount && i < MAXNS; ++i) {
        if (system.nsaddr_list[i].sin_family == AF_INET &&
            settings.nameServers.size() < kMaxNameServers) {
            settings.nameServers.push_back(system.nsaddr_list[i].sin_addr);
        }
    }
    // The administrator's search list (or domain) from /etc/resolv.conf counts as given.
    for (int i = 0; i < MAXDNSRCH && system.dnsrch[i] != nullptr; ++i) {
        settings.searchList.emplace_back(system.dnsrch[i]);
    }
    // A non-empty list from the system keeps DeriveSearchList from replacing it, unless
    // LOCALDOMAIN or a "domain" line later clears the flag.
    settings.searchGiven = !settings.searchList.empty();
    settings.defaultDomain =
        settings.searchGiven ? settings.searchList.front() : std::string(system.defdname);
    return settings;
}

std::string LocalHostName() {
    char name[kHostNameSize] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// The default domain and the search list as NUL-terminated texts inside defdname.
void StoreDomains(const CResolverSettings& settings, struct __res_state& state) {
    std::memset(state.defdname, 0, sizeof state.defdname);
    std::memset(state.dnsrch, 0, sizeof state.dnsrch);
    std::size_t used = 0;
    auto store = [&](const std::string& text) -> char* {
        // An entry that would overflow defdname is not stored, and for the search list this ends
        // the copying. Example: default domain "example.org" takes bytes 0 to 11 with its NUL, so
        // the first search entry starts at byte 12.
        if (used + text.size() + 1 > sizeof state.defdname) return nullptr;
        char* at = state.defdname + used;
        std::memcpy(at, text.c_str(), text.size() + 1);
        used += text.size() + 1;
        return at;
    };
    store(settings.defaultDomain);
    std::size_t slot = 0;
    for (const std::string& domain : settings.searchList) {
        if (slot == MAXDNSRCH) break;
        char* at = store(domain);
        if (at == nullptr) break;
        state.dnsrch[slot++] = at;
    }
}

// Rewrites the server table from scratch, each entry an IPv4 address on port 53.
void StoreNameServers(const CResolverSettings& settings, struct __res_state& state) {
    std::memset(state.nsaddr_list, 0, sizeof state.nsaddr_list);
    state.nscount = 0;
    for (const in_addr& address : settings.nameServers) {
        sockaddr_in& entry = state.nsaddr_list[state.nscount++];
        entry.sin_family = AF_INET;
        entry.sin_port = htons(kDnsPort);
        entry.sin_addr = address;
    }
}

}  // namespace

CResolverSettings ReadResolverSettings(const struct __res_state& system) {
    CResolverSettings settings = SystemSettings(system);
    const char* localDomain = std::getenv("LOCALDOMAIN");
    if (localDomain != nullptr) ApplyLocalDomain(settings, localDomain);
    if (const char* configDir = std::getenv(kConfigDirVariable)) {
        std::ifstream file(std::string(configDir) + kResolvConfName);
        if (file) ApplyResolvConf(settings, file, localDomain != nullptr);
    }
    ApplyHostNameDomain(settings, LocalHostName());
    DeriveSearchList(settings);
    return settings;
}

int ResolverInit() {
    // The old state is closed before the new one is built; if the build fails, the thread has no
    // state and ResolverState returns nullptr.
    tState.reset();
    auto holder = std::make_unique<CResolverStateHolder>();
    // res_ninit reads /etc/resolv.conf: the system's own settings come first.
    if (!holder->Init()) return -1;
    struct __res_state& state = holder->State();
    // The system settings are read back from the freshly initialised state, then overlaid and
    // written into that same state.
    const CResolverSettings settings = ReadResolverSettings(state);
    StoreNameServers(settings, state);
    StoreDomains(settings, state);
    state.retrans = kRetransmitSeconds;
    state.retry = kRetries;
    // ReadyResolverState treats a state without this bit as unbuilt and builds it again.
    state.options |= RES_INIT;
    tState = std::move(holder);
    return 0;
}

int ResolverRelease() {
    if (!tState) return -1;
    tState.reset();
    return 0;
}

res_state ResolverState() {
    return tState ? &tState->State() : nullptr;
}

res_state ReadyResolverState() {
    // When ResolverInit fails, the thread has no state, so the call below yields nullptr.
    if (ResolverState() == nullptr || (ResolverState()->options & RES_INIT) == 0) ResolverInit();
    return ResolverState();
}

}  // namespace qv::sendle
