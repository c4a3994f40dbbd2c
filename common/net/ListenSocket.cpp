// The listening socket: set-up from the service's configuration and the accept step.
#include "net/ListenSocket.h"

#include <algorithm>
#include <memory>

#include "log/ServiceLog.h"
#include "text/Format.h"

namespace qv {

namespace {

// The format takes the dotted address for its %s and then the port for its %d, in that order.
void LogPeer(const char* format, LogLevel level, const std::string& address, int port) {
    if (format == nullptr) return;
    ServiceLog().Log(level, Format(format, address, port));
}

}  // namespace

bool CListenSocket::Setup(const CConfigFile& config, int defaultPort, int defaultTimeoutSeconds) {
    // The defaults are built from the given port and time-out, passed with the key table to
    // ReadSettings, and the result goes to the settings overload.
    return Setup(
        ReadSettings(config, kListenKeys, ListenSettings(defaultPort, defaultTimeoutSeconds)));
}

bool CListenSocket::SetupOnPort(const ListenSettings& settings, int port) {
    // The time-out is stored before binding, so it is kept even when the bind fails.
    timeoutSeconds_ = settings.timeoutSeconds;
    return CreateAndBind(port, SOCK_STREAM, settings.interface);
}

bool CListenSocket::ListenForSessions(int backlog) {
    // A small backlog, such as the default 5, is raised to SOMAXCONN; a larger one is kept.
    return Listen(std::max(backlog, SOMAXCONN));
}

bool CListenSocket::AcceptConnection(const SessionBody& body, const AcceptTexts& texts) {
    // Allocated on the heap so that ownership can move to the session thread.
    auto connection = std::make_unique<CServerSocket>();
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Nothing is logged when the accept fails; the loop pauses and tries again.
    if (!Accept(*connection, reinterpret_cast<sockaddr*>(&peer), &length)) return false;
    // The peer's address and port are taken now, before the connection is moved to its thread.
    const std::string address = DottedAddress(peer.sin_addr);
    const int port = ntohs(peer.sin_port);
    if (timeoutSeconds_ > 0) {
        // A client that neither sends nor reads must not hold its session thread for ever.
        connection->SetReceiveTimeout(timeoutSeconds_);
        connection->SetSendTimeout(timeoutSeconds_);
    }
    // The connection is moved into the call. On failure the thread-failure text is logged at the
    // level the texts give.
    if (!StartSessionThread(std::move(connection), body)) {
        LogPeer(texts.threadFailed, texts.threadFailedLevel, address, port);
        return false;
    }
    LogPeer(texts.accepted, LogLevel::Info, address, port);
    return true;
}

}  // namespace qv
