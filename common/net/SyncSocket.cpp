// Blocking IPv4 socket operations with WinSock-style error numbers.
#include "net/SyncSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tls/TlsChannel.h"

namespace qv {

namespace {

// Pairs each errno value with the WinSock-style code that WinSockError reports for it; the table
// is scanned in order and the first matching errno wins, so an errno listed twice would only ever
// give its first code.
constexpr std::pair<int, int> kErrorTable[] = {
    {ECONNREFUSED, 10061},  {ETIMEDOUT, 10060},    {ENETUNREACH, 10051}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {EINVAL, 10022},       {EMFILE, 10024},      {ENOBUFS, 10055},
    {EISCONN, 10056},       {EAFNOSUPPORT, 10047}, {ENOTSOCK, 10038},    {EALREADY, 10036},
    {EINPROGRESS, 10035},
};

// A dotted address only (no names): false for anything inet_aton refuses.
bool ParseDotted(const std::string& text, in_addr& address) {
    // inet_aton returns nonzero on success; besides four dotted parts it also takes the shorter
    // numeric forms the C library allows, such as "127.1", but never a host name.
    return ::inet_aton(text.c_str(), &address) != 0;
}

// A dotted address, else the first IPv4 address of the name.
bool ResolveHost(const std::string& host, in_addr& address) {
    // A dotted text is taken as it is, without any lookup; only a text that is not dotted goes to
    // the resolver.
    if (ParseDotted(host, address)) return true;
    addrinfo hints{};
    // Limiting the lookup to AF_INET means every result carries a sockaddr_in, which is what makes
    // the cast below valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    // Only the first address of the list is used; the rest are released with the list.
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

sockaddr_in MakeAddress(in_addr address, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    // htons turns the host-order port into the network order that sockaddr_in needs.
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    result.sin_addr = address;
    return result;
}

}  // namespace

int WinSockError(int errnoValue) {
    // errno 0 means no error, so it gives 0 rather than the -1 of an unknown errno; for example,
    // ECONNREFUSED gives 10061 from the table, and an errno that is not listed gives -1.
    if (errnoValue == 0) return 0;
    for (const auto& [err, code] : kErrorTable) {
        if (err == errnoValue) return code;
    }
    return -1;
}

std::string DottedAddress(in_addr address) {
    // The buffer is zero-filled, so the result is an empty string if inet_ntop fails;
    // INET_ADDRSTRLEN holds the longest dotted address plus its terminator.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Marks one system call on the socket; the last call to end after a Close releases it.
class CSyncSocket::CUse {
  public:
    // A CUse taken while the socket is closed or closing leaves fd_ at -1 and is not counted, so
    // no new system call starts on a descriptor that Close has begun to release.
    explicit CUse(CSyncSocket& socket) : socket_(socket) {
        std::lock_guard lock(socket_.mutex_);
        if (socket_.socket_ < 0 || socket_.closing_) return;
        fd_ = socket_.socket_;
        ++socket_.users_;
    }
    ~CUse() {
        if (fd_ < 0) return;
        std::lock_guard lock(socket_.mutex_);
        // The last call to end after a deferred Close does the close itself and resets the state,
        // so the object can be created again.
        if (--socket_.users_ == 0 && socket_.closing_) {
            ::close(socket_.socket_);
            socket_.socket_ = -1;
            socket_.closing_ = false;
        }
    }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

    // The descriptor, or -1 (errno EBADF) when the socket is not open.
    int Fd() const {
        // Setting errno here lets the caller's Fail(errno) report a closed socket as EBADF.
        if (fd_ < 0) errno = EBADF;
        return fd_;
    }

  private:
    CSyncSocket& socket_;
    int fd_ = -1;
};

CSyncSocket::CSyncSocket() = default;

CSyncSocket::~CSyncSocket() {
    // The call is qualified so that the base Close runs; while the base destructor runs, a derived
    // override could not be reached anyway.
    CSyncSocket::Close();
}

int CSyncSocket::Handle() const {
    std::lock_guard lock(mutex_);
    // A socket whose close is deferred already counts as not open, although its descriptor lives
    // on until the last call ends.
    return closing_ ? -1 : socket_;
}

bool CSyncSocket::IsOpen() const {
    return Handle() >= 0;
}

void CSyncSocket::Adopt(int fd) {
    std::lock_guard lock(mutex_);
    // This overwrites socket_ without closing it; Accept closes the target just before.
    socket_ = fd;
}

bool CSyncSocket::Fail(int errnoValue) {
    // The errno is converted at once and false is returned, so callers can write return
    // Fail(errno) before anything else changes errno.
    lastError_ = WinSockError(errnoValue);
    return false;
}

bool CSyncSocket::Create(int type, int protocol, int family) {
    std::lock_guard lock(mutex_);
    // The lock is held across socket(), so two concurrent Create calls cannot both open a
    // descriptor; SOCK_CLOEXEC keeps the descriptor out of programs the process executes.
    if (socket_ >= 0) return false;
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Fail(errno);
    socket_ = fd;
    return true;
}

bool CSyncSocket::Bind(int port, const std::string& address) {
    in_addr bindAddress{};
    bindAddress.s_addr = htonl(INADDR_ANY);
    // An empty address binds to all local addresses; a name is refused with EINVAL, since only
    // ParseDotted is tried.
    if (!address.empty() && !ParseDotted(address, bindAddress)) return Fail(EINVAL);
    const sockaddr_in socketAddress = MakeAddress(bindAddress, port);
    return Bind(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress);
}

bool CSyncSocket::Bind(const sockaddr* address, socklen_t length) {
    CUse use(*this);
    if (::bind(use.Fd(), address, length) != 0) return Fail(errno);
    return true;
}

bool CSyncSocket::Listen(int backlog) {
    CUse use(*this);
    if (::listen(use.Fd(), backlog) != 0) return Fail(errno);
    return true;
}

bool CSyncSocket::Accept(CSyncSocket& target, sockaddr* address, socklen_t* length) {
    CUse use(*this);
    // The new descriptor is close-on-exec like those from Create; the target's old socket is
    // closed only after the accept has succeeded.
    const int fd = ::accept4(use.Fd(), address, length, SOCK_CLOEXEC);
    if (fd < 0) return Fail(errno);
    target.Close();
    target.Adopt(fd);
    return true;
}

bool CSyncSocket::Connect(const std::string& host, int port) {
    in_addr address{};
    // The name is resolved before the CUse is taken, so a slow lookup is not counted as a call in
    // progress on the descriptor.
    if (!ResolveHost(host, address)) return Fail(EINVAL);
    const sockaddr_in socketAddress = MakeAddress(address, port);
    CUse use(*this);
    if (::connect(use.Fd(), reinterpret_cast<const sockaddr*>(&socketAddress),
                  sizeof socketAddress) != 0) {
        return Fail(errno);
    }
    return true;
}

void CSyncSocket::Close() {
    std::lock_guard lock(mutex_);
    if (socket_ < 0 || closing_) return;
    // shutdown wakes a thread blocked in accept or recv on this socket; close alone does not,
    // and closing a descriptor another thread still uses could hit a reused number.
    ::shutdown(socket_, SHUT_RDWR);
    // While calls are in progress, the close is left to the CUse that ends last; the shutdown
    // above has already made their blocked calls return.
    if (users_ > 0) {
        closing_ = true;
        return;
    }
    ::close(socket_);
    socket_ = -1;
}

ssize_t CSyncSocket::Receive(void* buffer, size_t length, int flags) {
    // Once TLS is on, the channel carries the data, and its failures are recorded in lastError_
    // like those of the plain path.
    if (tls_ != nullptr) {
        const ssize_t count = tls_->Read(buffer, length);
        if (count < 0) Fail(errno);
        return count;
    }
    CUse use(*this);
    ssize_t count;
    // A recv interrupted by a signal is retried, so EINTR never reaches the caller; an expired
    // time-out still ends the loop with EAGAIN.
    do {
        count = ::recv(use.Fd(), buffer, length, flags);
    } while (count < 0 && errno == EINTR);
    if (count < 0) Fail(errno);
    return count;
}

ssize_t CSyncSocket::Send(std::string_view text) {
    return Send(text.data(), text.size(), 0);
}

ssize_t CSyncSocket::Send(const void* buffer, size_t length, int flags) {
    if (tls_ != nullptr) {
        const ssize_t count = tls_->Write(buffer, length);
        if (count < 0) Fail(errno);
        return count;
    }
    CUse use(*this);
    // MSG_NOSIGNAL makes a send to a closed peer return -1 with EPIPE instead of raising SIGPIPE,
    // which would end the process.
    const ssize_t count = ::send(use.Fd(), buffer, length, flags | MSG_NOSIGNAL);
    if (count < 0) Fail(errno);
    return count;
}

// Unlike Receive and Send, neither raw call records lastError_; the errno of the system call is
// left for the TLS channel.
ssize_t CSyncSocket::ReceiveRaw(void* buffer, size_t length) {
    CUse use(*this);
    ssize_t count;
    do {
        count = ::recv(use.Fd(), buffer, length, 0);
    } while (count < 0 && errno == EINTR);
    return count;
}

ssize_t CSyncSocket::SendRaw(const void* buffer, size_t length) {
    CUse use(*this);
    return ::send(use.Fd(), buffer, length, MSG_NOSIGNAL);
}

bool CSyncSocket::StartServerTls(std::shared_ptr<const CTlsContext> context, std::string& reason) {
    tls_ = CTlsChannel::Accept(*this, std::move(context), reason);
    return tls_ != nullptr;
}

bool CSyncSocket::StartClientTls(std::shared_ptr<const CTlsContext> context,
                                 const std::string& hostName, std::string& reason) {
    tls_ = CTlsChannel::Connect(*this, std::move(context), hostName, reason);
    return tls_ != nullptr;
}

bool CSyncSocket::HasTlsPending() const {
    return tls_ != nullptr && tls_->HasPending();
}

std::string CSyncSocket::TlsVersion() const {
    return tls_ != nullptr ? tls_->Version() : std::string();
}

std::string CSyncSocket::TlsCipher() const {
    return tls_ != nullptr ? tls_->Cipher() : std::string();
}

ssize_t CSyncSocket::SendTo(const void* buffer, size_t length, int port, const std::string& host,
                            int flags) {
    in_addr address{};
    // An empty host sends to the limited broadcast address 255.255.255.255.
    address.s_addr = htonl(INADDR_BROADCAST);
    if (!host.empty() && !ResolveHost(host, address)) {
        Fail(EINVAL);
        // An unresolvable host gives 0 rather than -1, with 10022 as the last error.
        return 0;
    }
    const sockaddr_in socketAddress = MakeAddress(address, port);
    return SendTo(buffer, length, reinterpret_cast<const sockaddr*>(&socketAddress),
                  sizeof socketAddress, flags);
}

ssize_t CSyncSocket::SendTo(const void* buffer, size_t length, const sockaddr* address,
                            socklen_t addrLen, int flags) {
    CUse use(*this);
    const ssize_t count =
        ::sendto(use.Fd(), buffer, length, flags | MSG_NOSIGNAL, address, addrLen);
    if (count < 0) Fail(errno);
    return count;
}

bool CSyncSocket::GetPeerName(sockaddr* address, socklen_t* length) {
    CUse use(*this);
    if (::getpeername(use.Fd(), address, length) != 0) return Fail(errno);
    return true;
}

bool CSyncSocket::GetPeerAddress(std::string& address, int& port) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (!GetPeerName(reinterpret_cast<sockaddr*>(&peer), &length)) return false;
    // sin_port is in network order; ntohs gives the host-order port that callers get back.
    address = DottedAddress(peer.sin_addr);
    port = ntohs(peer.sin_port);
    return true;
}

bool CSyncSocket::CreateAndBind(int port, int type, const std::string& address) {
    if (!Create(type, 0, AF_INET)) return false;
    if (type == SOCK_STREAM) {
        // Connections of an earlier run in TIME_WAIT must not keep a restarted service from
        // its port (Linux refuses the bind without this; no live listener is ever displaced).
        const int on = 1;
        CUse use(*this);
        ::setsockopt(use.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (Bind(port, address)) return true;
    // Closing after a failed bind sets socket_ back to -1, so a later Create on this object can
    // open a new socket.
    Close();
    return false;
}

bool CSyncSocket::SetReceiveTimeout(int seconds) {
    // Negative seconds count as 0 (no time-out); the value is kept so that RestoreReceiveTimeout
    // can return to it after a shortened bound.
    receiveTimeoutSeconds_ = seconds > 0 ? seconds : 0;
    return SetTimeout(SO_RCVTIMEO, std::chrono::seconds(receiveTimeoutSeconds_));
}

bool CSyncSocket::SetSendTimeout(int seconds) {
    return SetTimeout(SO_SNDTIMEO, std::chrono::seconds(seconds > 0 ? seconds : 0));
}

// The saved seconds are left as they are, so RestoreReceiveTimeout brings back the earlier bound.
bool CSyncSocket::ShortenReceiveTimeout(std::chrono::milliseconds limit) {
    // A zero time-out would mean none at all: the shortest bound is one millisecond.
    return SetTimeout(SO_RCVTIMEO, std::max(limit, std::chrono::milliseconds(1)));
}

bool CSyncSocket::RestoreReceiveTimeout() {
    return SetTimeout(SO_RCVTIMEO, std::chrono::seconds(receiveTimeoutSeconds_));
}

bool CSyncSocket::SetTimeout(int option, std::chrono::milliseconds timeout) {
    timeval value{};
    // The milliseconds are split into a timeval: 1500 ms gives tv_sec 1 and tv_usec 500000, and 0
    // gives a zero timeval, which the kernel takes as no time-out.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    CUse use(*this);
    if (::setsockopt(use.Fd(), SOL_SOCKET, option, &value, sizeof value) != 0) {
        return Fail(errno);
    }
    return true;
}

}  // namespace qv
