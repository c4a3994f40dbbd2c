// The thread-per-connection model: each accepted connection runs its session on a detached
// thread of its own, counted by the process-wide active session count.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "net/ServerSocket.h"

namespace qv {

// What a session thread runs for its connection (e.g. construct the session and Run it).
using SessionBody = std::function<void(CServerSocket&)>;

// Number of session threads running (or about to run) in this process.
int ActiveSessionCount();

// Raises the active session count BEFORE the thread starts (so a limit check can never be
// overtaken), then starts a detached thread that runs body(socket), closes and frees the
// socket and lowers the count. False when the thread cannot start: the count is lowered again
// and the socket is closed.
bool StartSessionThread(std::unique_ptr<CServerSocket> socket, SessionBody body);

// Blocks until fewer than `limit` sessions run or `stop` is set: an ending session wakes the
// waiter at once, so a client waiting for a free session never waits on a clock.
void WaitForSessionRoom(long long limit, const std::atomic<bool>& stop);

// Sleeps for `pause`, or less when `stop` is set meanwhile.
void PauseUnlessStopped(std::chrono::milliseconds pause, const std::atomic<bool>& stop);

// Wakes the waiters above, so that they see a stop flag that was just set.
void WakeSessionWaiters();

}  // namespace qv
