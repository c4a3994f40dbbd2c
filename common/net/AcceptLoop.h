// The accept loop that the network services share: it listens (binding again every second
// while the port is taken), waits for a free session without polling, and accepts each
// connection onto a session thread of its own.
#pragma once

#include <atomic>
#include <functional>

#include "net/ListenSocket.h"
#include "net/SessionThread.h"

namespace qv {

// The most sessions a service runs at once: MaxThreads for each processor.
long long SessionLimit(int maxThreads);

struct AcceptLoopPlan {
    long long sessionLimit = 0;
    SessionBody body;
    AcceptTexts texts;
    // Binds and listens; logs its failure only when `logFailure` is set (the first try), so
    // that a port that stays taken is logged once and not every second.
    std::function<bool(bool logFailure)> open;
    // Runs after every accepted connection (may be empty).
    std::function<void()> afterAccept;
};

// Runs until `stop` is set; the stop routine sets it, closes the listener and calls
// WakeSessionWaiters. `listening` tells whether the listener was opened before the loop.
void RunAcceptLoop(CListenSocket& listener, const AcceptLoopPlan& plan, bool listening,
                   const std::atomic<bool>& stop);

}  // namespace qv
