// The DNS resolver state of the calling thread, filled from the system's settings, then
// LOCALDOMAIN, then the suite's "resolv.conf" in the configuration directory.
#pragma once

#include <resolv.h>

#include "ResolverConfig.h"

namespace qv::sendle {

// Builds a fresh state for the calling thread: 0, or -1 when no state can be had.
int ResolverInit();

// Closes the resolver's socket and frees the state: 0, or -1 when the thread has none.
int ResolverRelease();

// The calling thread's state, or nullptr before ResolverInit.
res_state ResolverState();

// The calling thread's state, built first when it has none or lacks the initialised bit;
// nullptr when it cannot be built.
res_state ReadyResolverState();

// The settings as they stand after every step, for the state (and for tests).
CResolverSettings ReadResolverSettings(const struct __res_state& system);

// Releases the calling thread's resolver state when a lookup is over, however it ends.
class CResolverScope {
  public:
    CResolverScope() { ResolverInit(); }
    ~CResolverScope() { ResolverRelease(); }
    CResolverScope(const CResolverScope&) = delete;
    CResolverScope& operator=(const CResolverScope&) = delete;
};

}  // namespace qv::sendle
