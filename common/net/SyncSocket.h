// CSyncSocket: a blocking IPv4 socket; operations report failure by their result, never throw.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace qv {

class CTlsChannel;
class CTlsContext;

// WinSock-style error numbers shown to users (ECONNREFUSED -> 10061, ...); 0 for errno 0 and
// -1 for an errno without a counterpart ("Unknown error.").
inline constexpr int kWsaEinval = 10022;
int WinSockError(int errnoValue);

class CSyncSocket {
  public:
    CSyncSocket();
    virtual ~CSyncSocket();  // closes the socket if it is still open
    CSyncSocket(const CSyncSocket&) = delete;
    CSyncSocket& operator=(const CSyncSocket&) = delete;

    // False if a socket is already open or socket() fails (last error saved).
    bool Create(int type, int protocol = 0, int family = AF_INET);
    // Dotted address, or all local addresses when empty; a name is refused with 10022.
    bool Bind(int port, const std::string& address = "");
    bool Bind(const sockaddr* address, socklen_t length);
    bool Listen(int backlog);
    // accept() into the target object (which must have no socket).
    virtual bool Accept(CSyncSocket& target, sockaddr* address, socklen_t* length);
    // Dotted address or a name (first address); an unresolvable name fails with 10022.
    bool Connect(const std::string& host, int port);
    // Safe to call from another thread than one blocked in Accept or Receive: it wakes them,
    // and the descriptor is released only once no call uses it any more.
    virtual void Close();
    // recv(): bytes read, 0 when the peer closed, -1 on error (errno kept).
    virtual ssize_t Receive(void* buffer, size_t length, int flags = 0);
    // send() of the text, once; a closed peer gives -1, never SIGPIPE.
    virtual ssize_t Send(std::string_view text);
    virtual ssize_t Send(const void* buffer, size_t length, int flags);
    // The plain recv and send under Receive and Send, for the TLS channel on this socket.
    ssize_t ReceiveRaw(void* buffer, size_t length);
    ssize_t SendRaw(const void* buffer, size_t length);

    // TLS handshake on the connection (as server, or as client of hostName); from then on
    // Receive and Send carry TLS records. False, with a reason, when the handshake fails: the
    // connection is then unusable. To be called by the thread that owns the connection.
    bool StartServerTls(std::shared_ptr<const CTlsContext> context, std::string& reason);
    bool StartClientTls(std::shared_ptr<const CTlsContext> context, const std::string& hostName,
                        std::string& reason);
    bool IsTls() const { return tls_ != nullptr; }
    // Received bytes that TLS has decrypted and not yet handed out.
    bool HasTlsPending() const;
    // "TLSv1.3" and the cipher name of the TLS session (empty without TLS).
    std::string TlsVersion() const;
    std::string TlsCipher() const;

    // Datagram to host:port (dotted or name; unresolvable: 10022 and 0), or to the broadcast
    // address when the host is empty.
    ssize_t SendTo(const void* buffer, size_t length, int port, const std::string& host,
                   int flags = 0);
    ssize_t SendTo(const void* buffer, size_t length, const sockaddr* address, socklen_t addrLen,
                   int flags = 0);
    bool GetPeerName(sockaddr* address, socklen_t* length);
    // Dotted address and port (host order) of the peer.
    bool GetPeerAddress(std::string& address, int& port);
    // Create(type, 0, AF_INET) and Bind(port, address), a stream socket with SO_REUSEADDR; a
    // socket that cannot be bound is closed again, so that later calls on it fail at once.
    bool CreateAndBind(int port, int type, const std::string& address = "");
    // Receive or send time-out in seconds (0: none); an expired call fails with EAGAIN.
    bool SetReceiveTimeout(int seconds);
    bool SetSendTimeout(int seconds);
    // The receive time-out last set (0: none).
    int ReceiveTimeoutSeconds() const { return receiveTimeoutSeconds_; }
    // Bounds the receives to come by `limit` instead of the set time-out, until
    // RestoreReceiveTimeout.
    bool ShortenReceiveTimeout(std::chrono::milliseconds limit);
    bool RestoreReceiveTimeout();

    // WinSock-style code of the last failed operation.
    int LastError() const { return lastError_; }
    int Handle() const;
    bool IsOpen() const;

  protected:
    bool Fail(int errnoValue);  // saves the error, returns false

  private:
    class CUse;  // holds the descriptor open for the length of one system call

    void Adopt(int fd);
    bool SetTimeout(int option, std::chrono::milliseconds timeout);

    int lastError_ = 0;
    int receiveTimeoutSeconds_ = 0;
    std::unique_ptr<CTlsChannel> tls_;  // set once the handshake is done
    mutable std::mutex mutex_;          // guards the three fields below
    int socket_ = -1;
    int users_ = 0;         // system calls in progress on socket_
    bool closing_ = false;  // Close was called while calls were in progress
};

// "a.b.c.d" of an IPv4 address in network order.
std::string DottedAddress(in_addr address);

}  // namespace qv
