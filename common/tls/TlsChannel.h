// TLS over one connection: the context a side works with (certificate and key of a server,
// verification policy of a client) and the channel that carries a socket's bytes once the
// handshake is done. The channel reads and writes through the socket's own blocking calls, so
// time-outs, Close from another thread and the readers above it work unchanged.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace qv {

class CSyncSocket;

// Why a server context could not be made from its files.
enum class TlsLoadFault { None, Certificate, Key, Mismatch, Expired, NotYetValid };

class CTlsContext {
  public:
    // A server context from PEM files, with the key checked against the certificate and the
    // certificate's validity period against the clock. Returns null, the fault and the
    // library's reason when the files cannot be used.
    static std::shared_ptr<const CTlsContext> Server(const std::string& certificateFile,
                                                     const std::string& keyFile,
                                                     TlsLoadFault& fault, std::string& reason);
    // A client context: with verify, the peer's certificate must chain to the system's CA store
    // and carry the host name given to the handshake; without, any certificate is taken.
    static std::shared_ptr<const CTlsContext> Client(bool verify);

    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    ssl_ctx_st* Handle() const { return context_; }
    bool Verifies() const { return verify_; }

  private:
    explicit CTlsContext(ssl_ctx_st* context, bool verify) : context_(context), verify_(verify) {}

    ssl_ctx_st* context_;
    bool verify_;
};

class CTlsChannel {
  public:
    ~CTlsChannel();
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // Runs the handshake on the socket's connection; null on failure, with a reason.
    static std::unique_ptr<CTlsChannel> Accept(CSyncSocket& socket,
                                               std::shared_ptr<const CTlsContext> context,
                                               std::string& reason);
    static std::unique_ptr<CTlsChannel> Connect(CSyncSocket& socket,
                                                std::shared_ptr<const CTlsContext> context,
                                                const std::string& hostName, std::string& reason);

    // As recv and send: bytes moved, 0 when the peer closed, -1 with errno set (EAGAIN when
    // the socket's time-out expired).
    ssize_t Read(void* buffer, std::size_t length);
    ssize_t Write(const void* buffer, std::size_t length);

    // Decrypted bytes waiting in the channel (a poll on the socket does not see them).
    bool HasPending() const;
    // "TLSv1.3" and "TLS_AES_256_GCM_SHA384" of the session.
    std::string Version() const;
    std::string Cipher() const;

  private:
    CTlsChannel(CSyncSocket& socket, std::shared_ptr<const CTlsContext> context);
    bool Handshake(bool server, std::string& reason);
    // Sets errno from the last raw socket error (or EIO) after a failed TLS call.
    ssize_t Failed(int result);

    friend struct CTlsBioAccess;
    CSyncSocket& socket_;
    std::shared_ptr<const CTlsContext> context_;
    ssl_st* ssl_ = nullptr;
    int rawErrno_ = 0;        // errno of the last failed socket call under TLS
    bool rawClosed_ = false;  // the peer closed the connection under TLS
};

}  // namespace qv
