// TLS contexts and channels on the blocking sockets.
#include "tls/TlsChannel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <mutex>

#include "net/SyncSocket.h"

namespace qv {

namespace {

// The text of the oldest queued library error, or the fallback; the queue is emptied.
std::string LibraryError(const char* fallback) {
    // ERR_get_error returns the oldest entry. Clearing the rest keeps later checks such as
    // ERR_peek_error from seeing this failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

// The BIO under a channel: its reads and writes are the socket's raw blocking calls.
struct CTlsBioAccess {
    // The data pointer is set to the channel in Handshake before the first read or write. The BIO
    // belongs to ssl_, which the channel frees, so the channel outlives it.
    static CTlsChannel& Channel(BIO* bio) { return *static_cast<CTlsChannel*>(BIO_get_data(bio)); }

    static int Read(BIO* bio, char* buffer, int length) {
        CTlsChannel& channel = Channel(bio);
        // errno is saved at once because later library calls may overwrite it. Failed uses the
        // saved value to report the socket's own error.
        const ssize_t count = channel.socket_.ReceiveRaw(buffer, static_cast<std::size_t>(length));
        if (count < 0) channel.rawErrno_ = errno;
        // A zero count is end of stream. rawClosed_ lets Handshake and Failed tell a peer's close
        // from a protocol error.
        if (count == 0) channel.rawClosed_ = true;
        return static_cast<int>(count);
    }

    static int Write(BIO* bio, const char* buffer, int length) {
        CTlsChannel& channel = Channel(bio);
        const ssize_t count = channel.socket_.SendRaw(buffer, static_cast<std::size_t>(length));
        if (count < 0) channel.rawErrno_ = errno;
        return static_cast<int>(count);
    }

    // Only flush succeeds, and there is nothing to flush since writes go straight to the socket.
    // Every other control command answers 0.
    static long Control(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
        return command == BIO_CTRL_FLUSH ? 1 : 0;
    }

    static BIO_METHOD* Method() {
        // The function-local static is initialized once even with concurrent callers. All channels
        // share this method table, which is never freed.
        static BIO_METHOD* method = [] {
            // BIO_get_new_index gives a fresh type number, and the source/sink flag marks the BIO
            // as an endpoint rather than a filter.
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv socket");
            BIO_meth_set_read(m, &Read);
            BIO_meth_set_write(m, &Write);
            BIO_meth_set_ctrl(m, &Control);
            return m;
        }();
        return method;
    }
};

// fault names the stage that failed: Certificate until the dates pass, Key or Mismatch afterwards,
// and None only on success. For the Expired, NotYetValid and the later Mismatch returns, reason is
// left as it was.
std::shared_ptr<const CTlsContext> CTlsContext::Server(const std::string& certificateFile,
                                                       const std::string& keyFile,
                                                       TlsLoadFault& fault, std::string& reason) {
    fault = TlsLoadFault::Certificate;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        reason = LibraryError("no TLS context");
        return nullptr;
    }
    // Wrapping the context at once makes each early return free the SSL_CTX through the
    // destructor.
    std::shared_ptr<const CTlsContext> result(new CTlsContext(context, false));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With IGNORE_UNEXPECTED_EOF, a peer closing without close_notify reads as a normal end rather
    // than an error. Client renegotiation requests are refused.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1) {
        reason = LibraryError("no certificate in the file");
        return nullptr;
    }
    const X509* certificate = SSL_CTX_get0_certificate(context);
    // X509_cmp_current_time returns a negative value for a time in the past, and 0 on error.
    // Either is treated as expired.
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        fault = TlsLoadFault::Expired;
        return nullptr;
    }
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0) {
        fault = TlsLoadFault::NotYetValid;
        return nullptr;
    }
    fault = TlsLoadFault::Key;
    if (SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The last error is peeked before LibraryError clears the queue. It tells a key that does
        // not belong to the certificate apart from an unreadable key file.
        const unsigned long code = ERR_peek_last_error();
        const bool mismatch =
            ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH;
        reason = LibraryError("no key in the file");
        if (mismatch) fault = TlsLoadFault::Mismatch;
        return nullptr;
    }
    // This catches a key that loaded but does not match the certificate, when the load itself did
    // not already report it.
    if (SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        fault = TlsLoadFault::Mismatch;
        return nullptr;
    }
    fault = TlsLoadFault::None;
    return result;
}

// Without verify, any server certificate is accepted. With it, the system's default CA paths are
// loaded, and SSL_VERIFY_PEER makes the handshake fail on an untrusted certificate.
std::shared_ptr<const CTlsContext> CTlsContext::Client(bool verify) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) return nullptr;
    std::shared_ptr<const CTlsContext> result(new CTlsContext(context, verify));
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (verify) {
        if (SSL_CTX_set_default_verify_paths(context) != 1) return nullptr;
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    }
    return result;
}

CTlsContext::~CTlsContext() {
    SSL_CTX_free(context_);
}

// ssl_ stays null when there is no context or SSL_new fails. Handshake reports that as "no TLS
// session".
CTlsChannel::CTlsChannel(CSyncSocket& socket, std::shared_ptr<const CTlsContext> context)
    : socket_(socket),
      context_(std::move(context)),
      ssl_(context_ != nullptr ? SSL_new(context_->Handle()) : nullptr) {}

CTlsChannel::~CTlsChannel() {
    SSL_free(ssl_);
}

bool CTlsChannel::Handshake(bool server, std::string& reason) {
    if (ssl_ == nullptr) {
        reason = LibraryError("no TLS session");
        return false;
    }
    BIO* bio = BIO_new(CTlsBioAccess::Method());
    if (bio == nullptr) {
        reason = LibraryError("no TLS transport");
        return false;
    }
    // TLS sends its records in several small writes (session tickets, then the data); waiting
    // for the peer's acknowledgement between them would cost a delayed-ACK period each time.
    const int noDelay = 1;
    ::setsockopt(socket_.Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // The BIO must know its channel before SSL_accept or SSL_connect drives reads and writes
    // through it.
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    // One BIO serves both directions. ssl_ takes it over and frees it in SSL_free, so it is never
    // freed here.
    SSL_set_bio(ssl_, bio, bio);
    // Clearing the queue ensures the error checks below see only what this handshake queued.
    ERR_clear_error();
    const int result = server ? SSL_accept(ssl_) : SSL_connect(ssl_);
    if (result == 1) return true;
    // A raw call that failed with EAGAIN is reported as a time-out before any library reason,
    // which would be less specific.
    if (rawErrno_ == EAGAIN || rawErrno_ == EWOULDBLOCK) {
        reason = "handshake timed out";
    } else if (rawClosed_ && ERR_peek_error() == 0) {
        reason = "peer closed the connection during the handshake";
    } else if (!server && SSL_get_verify_result(ssl_) != X509_V_OK) {
        reason = std::string("certificate not verified: ") +
                 X509_verify_cert_error_string(SSL_get_verify_result(ssl_));
        ERR_clear_error();
    } else {
        reason = LibraryError("handshake failed");
    }
    return false;
}

std::unique_ptr<CTlsChannel> CTlsChannel::Accept(CSyncSocket& socket,
                                                 std::shared_ptr<const CTlsContext> context,
                                                 std::string& reason) {
    std::unique_ptr<CTlsChannel> channel(new CTlsChannel(socket, std::move(context)));
    if (!channel->Handshake(true, reason)) return nullptr;
    return channel;
}

std::unique_ptr<CTlsChannel> CTlsChannel::Connect(CSyncSocket& socket,
                                                  std::shared_ptr<const CTlsContext> context,
                                                  const std::string& hostName,
                                                  std::string& reason) {
    std::unique_ptr<CTlsChannel> channel(new CTlsChannel(socket, std::move(context)));
    if (channel->ssl_ != nullptr && !hostName.empty() && channel->context_ != nullptr) {
        // The host name is sent as SNI whenever one is given. SSL_set1_host, applied only to a
        // verifying context, makes verification also require the certificate to match that name.
        SSL_set_tlsext_host_name(channel->ssl_, hostName.c_str());
        if (channel->context_->Verifies()) SSL_set1_host(channel->ssl_, hostName.c_str());
    }
    if (!channel->Handshake(false, reason)) return nullptr;
    return channel;
}

// Failed turns a failed SSL call into socket style. It returns 0 for a close_notify, or for a raw
// end of stream with no error. Otherwise it returns -1 with errno set to the raw call's error, or
// EIO for a protocol error. rawErrno_ is reset for the next call.
ssize_t CTlsChannel::Failed(int result) {
    const int error = SSL_get_error(ssl_, result);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN || (rawClosed_ && rawErrno_ == 0)) return 0;
    errno = rawErrno_ != 0 ? rawErrno_ : EIO;
    rawErrno_ = 0;
    return -1;
}

ssize_t CTlsChannel::Read(void* buffer, std::size_t length) {
    // Resetting first keeps an errno saved during an earlier call from being reported for this
    // one.
    rawErrno_ = 0;
    const int count =
        SSL_read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(length, 1 << 30)));
    return count > 0 ? count : Failed(count);
}

ssize_t CTlsChannel::Write(const void* buffer, std::size_t length) {
    rawErrno_ = 0;
    // A zero-length write returns 0 at once without calling SSL_write.
    if (length == 0) return 0;
    const int count =
        SSL_write(ssl_, buffer, static_cast<int>(std::min<std::size_t>(length, 1 << 30)));
    return count > 0 ? count : Failed(count);
}

bool CTlsChannel::HasPending() const {
    // Decrypted bytes can sit inside the SSL object where polling the socket cannot see them.
    // Callers should check this before waiting for readiness.
    return SSL_pending(ssl_) > 0;
}

std::string CTlsChannel::Version() const {
    // This is the negotiated protocol name, such as "TLSv1.3".
    return SSL_get_version(ssl_);
}

std::string CTlsChannel::Cipher() const {
    return SSL_get_cipher_name(ssl_);
}

}  // namespace qv
