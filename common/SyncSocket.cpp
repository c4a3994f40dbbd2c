// Blocking IPv4 socket operations with WinSock-style error numbers.
#include "SyncSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv {

namespace {

// Pairs each errno value with a WinSock error number; WinSockError searches them in order. Any
// errno not listed here maps to -1.
constexpr std::pair<int, int> kErrorTable[] = {
    {ECONNREFUSED, 10061},  {ETIMEDOUT, 10060},    {ENETUNREACH, 10051}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {EINVAL, 10022},       {EMFILE, 10024},      {ENOBUFS, 10055},
    {EISCONN, 10056},       {EAFNOSUPPORT, 10047}, {ENOTSOCK, 10038},    {EALREADY, 10036},
    {EINPROGRESS, 10035},
};

// A dotted address only (no names): false for anything inet_aton refuses.
bool ParseDotted(const std::string& text, in_addr& address) {
    // inet_aton returns nonzero on success and zero for text it rejects. It never resolves host
    // names.
    return ::inet_aton(text.c_str(), &address) != 0;
}

// A dotted address, else the first IPv4 address of the name.
bool ResolveHost(const std::string& host, in_addr& address) {
    // A dotted address skips the resolver entirely.
    if (ParseDotted(host, address)) return true;
    // Restricting the family to AF_INET means every result carries a sockaddr_in, which is what
    // the cast below relies on.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    // Only the first result is used. The list is freed right after its address is copied out.
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

// sin_port and sin_addr are kept in network byte order. The address already arrives in that order
// from inet_aton or getaddrinfo.
sockaddr_in MakeAddress(in_addr address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    result.sin_addr = address;
    return result;
}

}  // namespace

// Zero means no error and stays zero. Otherwise the table is searched linearly: ECONNREFUSED gives
// 10061, and an unlisted errno such as EAGAIN gives -1.
int WinSockError(int errnoValue) {
    if (errnoValue == 0) return 0;
    for (const auto& [err, code] : kErrorTable) {
        if (err == errnoValue) return code;
    }
    return -1;
}

// The buffer is zero-filled, so if inet_ntop fails the result is an empty string.
std::string DottedAddress(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Destruction closes the descriptor. Close does nothing when the socket is already closed, so an
// earlier explicit Close is harmless.
CSyncSocket::~CSyncSocket() {
    CSyncSocket::Close();
}

// Records the translated error and returns false, so failing paths can end with `return
// Fail(errno)`. errno must be passed before any other call can change it.
bool CSyncSocket::Fail(int errnoValue) {
    lastError_ = WinSockError(errnoValue);
    return false;
}

// A socket that is still open is never replaced. SOCK_CLOEXEC keeps the descriptor out of programs
// started by exec.
bool CSyncSocket::Create(int type, int protocol, int family) {
    if (IsOpen()) return false;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Fail(errno);
    socket_.store(fd);
    return true;
}

// An empty address binds to all interfaces. Any other text must be a dotted IPv4 address, since
// names are not resolved here; bad text records 10022, the code for EINVAL.
bool CSyncSocket::Bind(int port, const std::string& address) {
    in_addr bindAddress{};
    bindAddress.s_addr = htonl(INADDR_ANY);
    if (!address.empty() && !ParseDotted(address, bindAddress)) return Fail(EINVAL);
    const sockaddr_in socketAddress = MakeAddress(bindAddress, port);
    return Bind(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress);
}

bool CSyncSocket::Bind(const sockaddr* address, socklen_t length) {
    if (::bind(Handle(), address, length) != 0) return Fail(errno);
    return true;
}

bool CSyncSocket::Listen(int backlog) {
    if (::listen(Handle(), backlog) != 0) return Fail(errno);
    return true;
}

// The accepted descriptor replaces whatever `target` held, and its old socket is closed first. On
// failure `target` is left unchanged and the error is recorded on this listening socket.
bool CSyncSocket::Accept(CSyncSocket& target, sockaddr* address, socklen_t* length) {
    const int fd = ::accept4(Handle(), address, length, SOCK_CLOEXEC);
    if (fd < 0) return Fail(errno);
    target.Close();
    target.socket_.store(fd);
    return true;
}

// The host may be a dotted address or a name. A host that cannot be resolved records EINVAL's code
// rather than a resolver error.
bool CSyncSocket::Connect(const std::string& host, int port) {
    in_addr address{};
    if (!ResolveHost(host, address)) return Fail(EINVAL);
    const sockaddr_in socketAddress = MakeAddress(address, port);
    if (::connect(Handle(), reinterpret_cast<const sockaddr*>(&socketAddress),
                  sizeof socketAddress) != 0) {
        return Fail(errno);
    }
    return true;
}

// exchange with -1 claims the descriptor atomically. When two threads call Close, for example the
// destructor and another thread, only one of them shuts it down and closes it.
void CSyncSocket::Close() {
    const int fd = socket_.exchange(-1);
    if (fd < 0) return;
    // shutdown wakes a thread blocked in accept or recv on this socket; close alone does not.
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// A recv interrupted by a signal is retried. A return of 0 means the peer closed the connection.
// An expired SetReceiveTimeout shows as a negative return with the error -1, because EAGAIN is not
// in the table.
ssize_t CSyncSocket::Receive(void* buffer, size_t length, int flags) {
    ssize_t count;
    do {
        count = ::recv(Handle(), buffer, length, flags);
    } while (count < 0 && errno == EINTR);
    if (count < 0) Fail(errno);
    return count;
}

ssize_t CSyncSocket::Send(std::string_view text) {
    return Send(text.data(), text.size(), 0);
}

// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which
// would end the process. There is no retry on EINTR or on a partial write; the caller gets the
// byte count.
ssize_t CSyncSocket::Send(const void* buffer, size_t length, int flags) {
    const ssize_t count = ::send(Handle(), buffer, length, flags | MSG_NOSIGNAL);
    if (count < 0) Fail(errno);
    return count;
}

// An empty host sends to the limited broadcast address. A host that does not resolve returns 0,
// with EINVAL's code recorded.
ssize_t CSyncSocket::SendTo(const void* buffer, size_t length, int port, const std::string& host,
                            int flags) {
    in_addr address{};
    address.s_addr = htonl(INADDR_BROADCAST);
    if (!host.empty() && !ResolveHost(host, address)) {
        Fail(EINVAL);
        return 0;
    }
    const sockaddr_in socketAddress = MakeAddress(address, port);
    return SendTo(buffer, length, reinterpret_cast<const sockaddr*>(&socketAddress),
                  sizeof socketAddress, flags);
}

ssize_t CSyncSocket::SendTo(const void* buffer, size_t length, const sockaddr* address,
                            socklen_t addrLen, int flags) {
    const ssize_t count =
        ::sendto(Handle(), buffer, length, flags | MSG_NOSIGNAL, address, addrLen);
    if (count < 0) Fail(errno);
    return count;
}

bool CSyncSocket::GetPeerName(sockaddr* address, socklen_t* length) {
    if (::getpeername(Handle(), address, length) != 0) return Fail(errno);
    return true;
}

// `address` and `port` are filled only on success. The port is converted back to host byte order.
bool CSyncSocket::GetPeerAddress(std::string& address, int& port) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (!GetPeerName(reinterpret_cast<sockaddr*>(&peer), &length)) return false;
    address = DottedAddress(peer.sin_addr);
    port = ntohs(peer.sin_port);
    return true;
}

// Bind runs only if Create succeeded. A failed Bind leaves the created socket open.
bool CSyncSocket::CreateAndBind(int port, int type, const std::string& address) {
    return Create(type, 0, AF_INET) && Bind(port, address);
}

// Zero or a negative count becomes a zero timeout, which SO_RCVTIMEO treats as no timeout, so
// Receive blocks until data arrives. For example, 30 makes a recv that waits longer than 30
// seconds fail.
bool CSyncSocket::SetReceiveTimeout(int seconds) {
    timeval timeout{};
    timeout.tv_sec = seconds > 0 ? seconds : 0;
    if (::setsockopt(Handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        return Fail(errno);
    }
    return true;
}

}  // namespace qv
