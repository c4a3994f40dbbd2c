// Generation of self-signed certificates.
#include "tls/TlsCertificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace qv {

namespace {

// X509_gmtime_adj takes seconds, while X509_time_adj_ex below takes days plus seconds. This
// converts the start offset into seconds.
constexpr long kSecondsPerDay = 86400;

// One deleter type serves every Owned<T>. Overload resolution picks the right free function for
// each pointer type.
struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
    void operator()(std::FILE* file) const { std::fclose(file); }
};
template <class T>
using Owned = std::unique_ptr<T, Deleter>;

// Takes the oldest queued error and clears the rest, so a later failure does not report a stale
// entry. "failed" stays when the queue was empty.
std::string LastLibraryError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "failed";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool AddExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both the certificate itself, as in a self-signed certificate.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    // The local extension is freed by Owned whether or not it was added.
    return extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1;
}

Owned<X509> MakeCertificate(const SelfSignedRequest& request, EVP_PKEY* key) {
    Owned<X509> certificate(X509_new());
    if (certificate == nullptr) return nullptr;
    X509* c = certificate.get();
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    // Clearing the top bit keeps the 128-bit serial a positive DER INTEGER.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet =
        number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(c);
    const auto* host = reinterpret_cast<const unsigned char*>(request.hostName.c_str());
    // The chain stops at the first failure. Version value 2 means X.509 v3, which carries
    // extensions. notBefore is now plus validFromDays; notAfter is now plus validFromDays +
    // validDays days. So -1 and 825 give yesterday to 824 days ahead. The issuer is copied from
    // the subject after CN is added. Signing comes last, since the signature covers everything
    // added before it.
    const bool ok =
        serialSet && X509_set_version(c, 2) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(c), request.validFromDays * kSecondsPerDay) &&
        X509_time_adj_ex(X509_getm_notAfter(c), request.validFromDays + request.validDays, 0,
                         nullptr) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, host, -1, -1, 0) == 1 &&
        X509_set_issuer_name(c, name) == 1 && X509_set_pubkey(c, key) == 1 &&
        AddExtension(c, NID_subject_alt_name, "DNS:" + request.hostName) &&
        AddExtension(c, NID_basic_constraints, "critical,CA:FALSE") &&
        AddExtension(c, NID_ext_key_usage, "serverAuth") && X509_sign(c, key, EVP_sha256()) > 0;
    // On failure Owned frees the half-built certificate.
    return ok ? std::move(certificate) : nullptr;
}

// Opens the file for writing with the given mode, replacing what was there.
Owned<std::FILE> CreateFile(const std::string& path, mode_t mode) {
    ::unlink(path.c_str());
    // Together with O_CREAT, O_EXCL refuses a file or symlink that reappears after the unlink,
    // instead of writing through it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return nullptr;
    ::fchmod(fd, mode);
    Owned<std::FILE> file(::fdopen(fd, "w"));
    // When fdopen fails, no FILE owns the descriptor, so it is closed here.
    if (file == nullptr) ::close(fd);
    return file;
}

// Flushes the file to disk and closes it; false when any of it failed.
bool Finish(Owned<std::FILE> file) {
    // fsync makes the content durable before success is reported. fileno needs the FILE still
    // open, so this runs before the close.
    const bool flushed = std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    // release hands the FILE to fclose so Owned does not close it again. fclose's result counts
    // because closing can report a deferred write error.
    return std::fclose(file.release()) == 0 && flushed;
}

}  // namespace

bool WriteSelfSignedCertificate(const SelfSignedRequest& request,
                                const std::string& certificateFile, const std::string& keyFile,
                                std::string& reason) {
    if (request.hostName.empty()) {
        reason = "no host name";
        return false;
    }
    // EVP_EC_gen creates a key on the P-256 curve.
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    if (key == nullptr) {
        reason = LastLibraryError();
        return false;
    }
    Owned<X509> certificate = MakeCertificate(request, key.get());
    if (certificate == nullptr) {
        reason = LastLibraryError();
        return false;
    }
    // The key file is written and closed before the certificate file is opened.
    Owned<std::FILE> keyOut = CreateFile(keyFile, 0600);
    if (keyOut == nullptr ||
        PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        !Finish(std::move(keyOut))) {
        // The reason names the file and the text of errno.
        reason = keyFile + ": " + std::strerror(errno);
        return false;
    }
    Owned<std::FILE> certificateOut = CreateFile(certificateFile, 0644);
    if (certificateOut == nullptr || PEM_write_X509(certificateOut.get(), certificate.get()) != 1 ||
        !Finish(std::move(certificateOut))) {
        reason = certificateFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace qv
