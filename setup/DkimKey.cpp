// DKIM keys with OpenSSL's EVP interface.
#include "DkimKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "SetupTexts.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

// These deleters let each unique_ptr below free its OpenSSL object or close its file on every
// return path, the early ones included.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Base64 in one line, as the record holds it (the DER bytes hold NULs and are not text).
std::string PublicKeyText(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    // With `der` null, i2d_PUBKEY allocates the buffer itself and points `der` at it, which is why
    // OPENSSL_free must release it after encoding.
    const int length = i2d_PUBKEY(key, &der);
    if (length <= 0) return {};
    // Base64 needs four characters per started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 294 bytes give 4 * 98 = 392, so 393.
    std::string text(static_cast<std::size_t>(4 * ((length + 2) / 3)) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der, length);
    OPENSSL_free(der);
    // Dropping the NUL leaves exactly the encoded characters, with no line breaks; a failed
    // encoding gives an empty string, which GenerateDkimKey treats as failure.
    text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return text;
}

// With no cipher and no password callback, the key is written unencrypted into a memory BIO.
std::string PrivateKeyPem(EVP_PKEY* key) {
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return {};
    }
    char* data = nullptr;
    // The data pointer refers to the BIO's own buffer, so it is copied into the string before the
    // BIO is freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

std::optional<DkimKeyPair> GenerateDkimKey(int bits) {
    const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!key) return std::nullopt;
    DkimKeyPair pair{PrivateKeyPem(key.get()), PublicKeyText(key.get())};
    // Either half missing means no pair at all, so callers never see a key without its public
    // text.
    if (pair.privatePem.empty() || pair.publicBase64.empty()) return std::nullopt;
    return pair;
}

std::string DkimPublicKeyOfFile(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return {};
    const KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    // An unopenable file and an unparsable key both give empty, which SettleDkimKey takes as "make
    // a new key".
    return key ? PublicKeyText(key.get()) : std::string();
}

std::string DkimRecord(const std::string& selector, const std::string& domain,
                       const std::string& publicBase64) {
    return Format(kTextDkimRecord, selector, domain, publicBase64);
}

std::string DkimKeyFileName(const std::string& selector) {
    // Selector "mail" gives "dkim-mail.pem".
    return "dkim-" + selector + ".pem";
}

}  // namespace qv::setup
