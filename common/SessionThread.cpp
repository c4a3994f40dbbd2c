// Session threads and the process-wide active session count.
#include "SessionThread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace qv {

namespace {

std::atomic<int> activeSessions{0};

// Lowers the count when the session thread ends, however it ends.
class CSessionCountGuard {
  public:
    CSessionCountGuard() = default;
    ~CSessionCountGuard() { activeSessions.fetch_sub(1); }
    CSessionCountGuard(const CSessionCountGuard&) = delete;
    CSessionCountGuard& operator=(const CSessionCountGuard&) = delete;
};

void RunSession(const std::unique_ptr<CServerSocket>& socket, const SessionBody& body) {
    CSessionCountGuard guard;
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
        std::thread([socket = std::move(socket), body = std::move(body)] {
            RunSession(socket, body);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        activeSessions.fetch_sub(1);
        return false;
    }
}

}  // namespace qv
