// The two listeners of a network service and their accept loops.
#include "net/ServiceListeners.h"

#include <thread>
#include <utility>

#include "log/ServiceLog.h"
#include "net/SessionThread.h"

namespace qv {

bool CServiceListeners::UsesTlsPort() const {
    // Both are needed: a TlsPort without a loaded certificate opens no TLS listener.
    return tls_->Settings().tlsPort != 0 && tls_->Context() != nullptr;
}

bool CServiceListeners::OpenTls(const ListenSettings& listen, bool logFailure,
                                const std::string& failure) {
    if (tlsListener_.SetupOnPort(listen, tls_->Settings().tlsPort) &&
        tlsListener_.ListenForSessions(listen.backlog))
        return true;
    if (logFailure) ServiceLog().LogError(failure);
    // On failure the listener is closed, so the next try once a second starts from a fresh socket.
    tlsListener_.Close();
    return false;
}

AcceptLoopPlan CServiceListeners::Serialized(AcceptLoopPlan plan) {
    // Wrapping puts the afterAccept steps of both loops under one mutex. An empty step is left
    // empty.
    if (plan.afterAccept) {
        plan.afterAccept = [this, step = std::move(plan.afterAccept)] {
            const std::lock_guard lock(afterAcceptMutex_);
            step();
        };
    }
    return plan;
}

void CServiceListeners::Run(AcceptLoopPlan plain, bool plainListening, AcceptLoopPlan tls,
                            bool tlsListening) {
    std::thread tlsThread;
    if (UsesTlsPort()) {
        // Each TLS session first does the handshake, and the body runs only if it succeeds. The
        // shared_ptr captured by value keeps the server alive for the session.
        tls.body = [server = tls_, body = std::move(tls.body)](CServerSocket& connection) {
            if (StartImplicitTls(connection, *server)) body(connection);
        };
        // The TLS loop runs on its own thread, watching the same stop flag as the plain loop.
        tlsThread = std::thread([this, plan = Serialized(std::move(tls)), tlsListening] {
            RunAcceptLoop(tlsListener_, plan, tlsListening, stop_);
        });
    }
    // The plain loop runs on the calling thread. The join afterwards means Run returns only once
    // both loops have ended.
    RunAcceptLoop(plain_, Serialized(std::move(plain)), plainListening, stop_);
    if (tlsThread.joinable()) tlsThread.join();
}

void CServiceListeners::Stop() {
    // The order the accept loop expects: listeners closed, flag set, then waiters woken so a loop
    // waiting for session room sees the flag.
    plain_.Close();
    tlsListener_.Close();
    stop_.store(true);
    WakeSessionWaiters();
}

}  // namespace qv
