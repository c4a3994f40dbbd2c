// DKIM signatures of outgoing messages: rsa-sha256 with relaxed header and body
// canonicalisation, over exactly the message the peer receives.
#pragma once

#include <openssl/evp.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv::sendle {

// The relaxed form of one header field as it stands (folding included, without the CR LF
// that ends it): name in lower case, no blanks around the colon, line ends removed, runs of
// blanks and tabs one blank, none at the end; then CR LF.
std::string RelaxedHeader(std::string_view field);

// Hands the relaxed form of a body (CR LF lines) to `sink` piece by piece: runs of blanks and
// tabs become one blank, blanks at line ends and empty lines at the end go, and a body that
// is not empty ends in CR LF. The body is not copied.
void RelaxedBody(std::string_view body, const std::function<void(std::string_view)>& sink);

// The message as the peer keeps it, from the DATA bytes as they go on the wire (ending in
// CR LF "." CR LF): the final "." line dropped, and the dot that was doubled at the start of
// a line taken away again.
std::string ReceivedContent(std::string_view wire);

class CDkimSigner {
  public:
    CDkimSigner(std::string domain, std::string selector);

    // Reads the PEM private key; false (and no signing) when it cannot be read.
    bool LoadKey(const std::string& path);
    bool HasKey() const { return key_ != nullptr; }

    // True when the From address of the message belongs to the signing domain or below it.
    bool Covers(std::string_view fromValue) const;

    // The "DKIM-Signature" field with its CR LF for the message whose DATA bytes are `wire`
    // (as sent, dot-stuffed, ending in CR LF "." CR LF); empty when the From address is not
    // covered or signing fails.
    std::string Sign(std::string_view wire, std::time_t now) const;

  private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };

    std::string domain_;
    std::string selector_;
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
};

}  // namespace qv::sendle
