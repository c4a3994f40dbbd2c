// The DKIM signing key of a new installation: a 2048-bit RSA key pair, its private half as
// PEM for Sendle, its public half as the DNS TXT record publishes it.
#pragma once

#include <optional>
#include <string>

namespace qv::setup {

inline constexpr int kDkimKeyBits = 2048;

struct DkimKeyPair {
    std::string privatePem;    // PKCS#8 PEM, unencrypted
    std::string publicBase64;  // base64 of the DER SubjectPublicKeyInfo, one line
};

// A fresh RSA key pair; no value when the key cannot be made.
std::optional<DkimKeyPair> GenerateDkimKey(int bits = kDkimKeyBits);

// The public half of the PEM private key file at `path`, as `GenerateDkimKey` gives it;
// empty when the file holds no readable key.
std::string DkimPublicKeyOfFile(const std::string& path);

// `<selector>._domainkey.<domain> IN TXT "v=DKIM1; k=rsa; p=<public key>"`
std::string DkimRecord(const std::string& selector, const std::string& domain,
                       const std::string& publicBase64);

// The file name of a selector's key in the configuration directory.
std::string DkimKeyFileName(const std::string& selector);

}  // namespace qv::setup
