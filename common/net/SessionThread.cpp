// Session threads and the process-wide active session count.
#include "net/SessionThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qv {

namespace {

std::atomic<int> activeSessions{0};
// Guards the waits on the count and the stop flags: a change is made or announced under it,
// so that no waiter misses a wake-up between its check and its wait.
std::mutex waitMutex;
std::condition_variable waitSignal;

// Lowers the count when the session thread ends, however it ends.
class CSessionCountGuard {
  public:
    CSessionCountGuard() = default;
    ~CSessionCountGuard() {
        // The waiters are told before the count drops, under the lock they check it with:
        // once anybody sees the count fall, this thread no longer touches the signal (which
        // the end of the process may destroy).
        const std::lock_guard lock(waitMutex);
        waitSignal.notify_all();
        activeSessions.fetch_sub(1);
    }
    CSessionCountGuard(const CSessionCountGuard&) = delete;
    CSessionCountGuard& operator=(const CSessionCountGuard&) = delete;
};

// The connection and the body are taken over as locals declared after the guard, so that they
// are gone (the TLS state and whatever the body holds released) before the count says the
// session ended: whoever waits for no sessions may then free what they used.
void RunSession(std::unique_ptr<CServerSocket>& socketSlot, SessionBody& bodySlot) {
    CSessionCountGuard guard;
    const std::unique_ptr<CServerSocket> socket = std::move(socketSlot);
    const SessionBody body = std::move(bodySlot);
    body(*socket);
    socket->Close();
}

}  // namespace

int ActiveSessionCount() {
    return activeSessions.load();
}

bool StartSessionThread(std::unique_ptr<CServerSocket> socket, SessionBody body) {
    // Counted before the thread exists, so that the accept loop never sees a stale count.
    activeSessions.fetch_add(1);
    try {
        std::thread([socket = std::move(socket), body = std::move(body)]() mutable {
            RunSession(socket, body);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        activeSessions.fetch_sub(1);
        return false;
    }
}

void WaitForSessionRoom(long long limit, const std::atomic<bool>& stop) {
    std::unique_lock lock(waitMutex);
    waitSignal.wait(lock, [&] { return activeSessions.load() < limit || stop.load(); });
}

void PauseUnlessStopped(std::chrono::milliseconds pause, const std::atomic<bool>& stop) {
    std::unique_lock lock(waitMutex);
    waitSignal.wait_for(lock, pause, [&] { return stop.load(); });
}

void WakeSessionWaiters() {
    { const std::lock_guard lock(waitMutex); }
    waitSignal.notify_all();
}

}  // namespace qv
