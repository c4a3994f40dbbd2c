// The shared accept loop of the network services.
#include "net/AcceptLoop.h"

#include <unistd.h>

#include <chrono>

namespace qv {

namespace {

// How often a listener that could not be opened is tried again.
constexpr auto kBindRetryPause = std::chrono::seconds(1);
// The pause after a failed accept (no descriptor left, say), so that it cannot spin.
constexpr auto kAcceptFailedPause = std::chrono::milliseconds(100);

}  // namespace

long long SessionLimit(int maxThreads) {
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<long long>(maxThreads) * (processors > 0 ? processors : 1);
}

void RunAcceptLoop(CListenSocket& listener, const AcceptLoopPlan& plan, bool listening,
                   const std::atomic<bool>& stop) {
    while (!stop.load()) {
        if (!listening) {
            PauseUnlessStopped(kBindRetryPause, stop);
            if (!stop.load()) listening = plan.open(false);
            continue;
        }
        WaitForSessionRoom(plan.sessionLimit, stop);
        if (stop.load()) break;
        if (!listener.AcceptConnection(plan.body, plan.texts)) {
            PauseUnlessStopped(kAcceptFailedPause, stop);
            continue;
        }
        if (plan.afterAccept) plan.afterAccept();
    }
}

}  // namespace qv
