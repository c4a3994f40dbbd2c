// DKIM: relaxed canonicalisation, body hash and the rsa-sha256 signature with OpenSSL's EVP.
#include "Dkim.h"

#include <openssl/pem.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "accounts/AddressText.h"
#include "text/TextCase.h"

namespace qv::sendle {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// The SMTP end-of-data line, stripped before signing.
constexpr std::string_view kEndLine = ".\r\n";

// The fields signed when present, each instance of them (the usual set; From always is).
constexpr std::array<std::string_view, 12> kSignedFields = {
    "from",       "to",           "cc",           "subject",
    "date",       "message-id",   "reply-to",     "in-reply-to",
    "references", "mime-version", "content-type", "content-transfer-encoding"};

// Only space and tab count as blanks here; other whitespace is kept as text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Lines for canonicalisation: a bare LF ends a line as CR LF does (local line ends are taken
// as CR LF before signing, as verifiers take them too). The line excludes its end; `start`
// moves past it.
std::string_view NextLine(std::string_view text, std::size_t& start) {
    // A CR alone does not end a line. "a\r\nb" gives "a" with start 3, then "b" with start 4, the
    // text's size.
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = lf == std::string_view::npos ? text.size() : lf + 1;
    return line;
}

// Appends `text` with runs of blanks and tabs as one blank, dropping line ends.
void AppendCompressed(std::string& out, std::string_view text) {
    // Line ends are skipped before the blank check, so a folded "a\r\n\tb" joins as "a b"; a blank
    // after a space already in `out` adds nothing.
    for (const char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (IsBlank(c)) {
            if (!out.empty() && out.back() == ' ') continue;
            out += ' ';
            continue;
        }
        out += c;
    }
}

// Empty when the field has no colon.
std::string_view FieldName(std::string_view field) {
    const std::size_t colon = field.find(':');
    return colon == std::string_view::npos ? std::string_view{} : field.substr(0, colon);
}

// The header fields of a header block, continuation lines kept with their field (the line
// ends inside a field stay; canonicalisation drops them).
std::vector<std::string_view> SplitFields(std::string_view block) {
    // A line that starts with a space or tab continues the field before it; a field ends before
    // its last line end. "A: 1\r\n 2\r\nB: 3" gives "A: 1\r\n 2" and "B: 3".
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < block.size()) {
        const std::size_t fieldStart = start;
        std::string_view line = NextLine(block, start);
        std::size_t fieldEnd = line.data() + line.size() - block.data();
        while (start < block.size() && IsBlank(block[start])) {
            line = NextLine(block, start);
            fieldEnd = line.data() + line.size() - block.data();
        }
        fields.push_back(block.substr(fieldStart, fieldEnd - fieldStart));
    }
    return fields;
}

std::string Base64(const unsigned char* bytes, std::size_t length) {
    // EVP_EncodeBlock writes four characters per three bytes and a terminating NUL; a 32-byte
    // digest needs 45 and writes 44, the length kept.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                        static_cast<int>(length));
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    return text;
}

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// SHA-256 over the relaxed body, fed piece by piece, in base64; empty when the digest cannot be
// set up or finished.
std::string BodyHash(std::string_view body) {
    MdContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    RelaxedBody(body, [&](std::string_view piece) {
        EVP_DigestUpdate(context.get(), piece.data(), piece.size());
    });
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return {};
    return Base64(digest.data(), length);
}

}  // namespace

// The name is trimmed and lowercased, blank runs in the value become one blank and its ends are
// trimmed: "Subject:  Hi \r\n\tthere " gives "subject:Hi there\r\n". A field with no colon gives
// its name, a colon and CR LF.
std::string RelaxedHeader(std::string_view field) {
    const std::size_t colon = field.find(':');
    std::string name(TrimWhite(field.substr(0, colon)));
    std::string out = ToLowerAscii(name);
    out += ':';
    if (colon == std::string_view::npos) return out + std::string(kCrLf);
    std::string value;
    AppendCompressed(value, field.substr(colon + 1));
    const std::size_t first = value.find_first_not_of(' ');
    const std::size_t last = value.find_last_not_of(' ');
    if (first != std::string::npos) out += value.substr(first, last - first + 1);
    out += kCrLf;
    return out;
}

// Blank runs become one blank and trailing blanks go; empty lines reach the sink only when text
// follows, so trailing ones vanish: "a  b \r\n\r\n\r\n" gives "a b\r\n", and an empty body gives
// nothing.
void RelaxedBody(std::string_view body, const std::function<void(std::string_view)>& sink) {
    std::size_t emptyLines = 0;  // held back until a line with text follows
    std::string line;
    std::size_t start = 0;
    while (start < body.size()) {
        line.clear();
        for (const char c : NextLine(body, start)) {
            if (!IsBlank(c)) {
                line += c;
            } else if (line.empty() || line.back() != ' ') {
                line += ' ';
            }
        }
        if (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) {
            ++emptyLines;
            continue;
        }
        for (; emptyLines > 0; --emptyLines) sink(kCrLf);
        sink(line);
        sink(kCrLf);
    }
}

// Undoes SMTP dot-stuffing: the final ".\r\n" goes and one leading dot of each CR LF line is
// dropped, so "..x\r\n.\r\n" gives ".x\r\n".
std::string ReceivedContent(std::string_view wire) {
    if (wire.ends_with(kEndLine)) wire.remove_suffix(kEndLine.size());
    std::string content;
    content.reserve(wire.size());
    std::size_t start = 0;
    while (start < wire.size()) {
        if (wire[start] == '.') ++start;
        std::size_t end = wire.find(kCrLf, start);
        end = end == std::string_view::npos ? wire.size() : end + kCrLf.size();
        content += wire.substr(start, end - start);
        start = end;
    }
    return content;
}

// The domain is lowercased, matching the lowercased address Covers compares it with; the selector
// is kept as given.
CDkimSigner::CDkimSigner(std::string domain, std::string selector)
    : domain_(ToLowerAscii(domain)), selector_(std::move(selector)) {}

// True only when a PEM private key is read and it is an RSA key.
bool CDkimSigner::LoadKey(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
    if (!file) return false;
    key_.reset(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    return key_ != nullptr && EVP_PKEY_is_a(key_.get(), "RSA");
}

// The From address's domain must equal the signing domain or end in "." and it: with
// "example.org", "mail.example.org" is covered and "badexample.org" is not.
bool CDkimSigner::Covers(std::string_view fromValue) const {
    const std::string address = ToLowerAscii(ExtractAddress(fromValue));
    const std::size_t at = address.rfind('@');
    if (at == std::string::npos || domain_.empty()) return false;
    const std::string_view domain = std::string_view(address).substr(at + 1);
    return domain == domain_ || (domain.size() > domain_.size() && domain.ends_with(domain_) &&
                                 domain[domain.size() - domain_.size() - 1] == '.');
}

// The whole DKIM-Signature field ending in CR LF, or empty when there is no key, no From field, a
// From outside the domain or a failed signing step.
std::string CDkimSigner::Sign(std::string_view wire, std::time_t now) const {
    if (!key_) return {};
    const std::string content = ReceivedContent(wire);
    const std::string_view view(content);
    // The header block ends at the first empty line; the body follows it.
    std::size_t bodyStart = 0;
    // Without an empty line everything is header and the body is empty; blockEnd stops before the
    // empty line, bodyStart after it.
    std::size_t blockEnd = view.size();
    while (bodyStart < view.size()) {
        const std::size_t lineStart = bodyStart;
        if (NextLine(view, bodyStart).empty()) {
            blockEnd = lineStart;
            break;
        }
    }
    const std::string_view block = view.substr(0, blockEnd);
    const std::string_view body = view.substr(bodyStart);

    const std::vector<std::string_view> fields = SplitFields(block);
    // The last From field decides.
    const auto from = std::find_if(fields.rbegin(), fields.rend(), [](std::string_view field) {
        return ToLowerAscii(TrimWhite(FieldName(field))) == "from";
    });
    if (from == fields.rend() || !Covers(from->substr(from->find(':') + 1))) return {};

    // Each signed field, every instance from the last one up, as verifiers pick them.
    std::string names;
    std::string canonical;
    for (const std::string_view wanted : kSignedFields) {
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            if (ToLowerAscii(TrimWhite(FieldName(*field))) != wanted) continue;
            if (!names.empty()) names += ':';
            names += wanted;
            canonical += RelaxedHeader(*field);
        }
    }
    // b= is left empty: the field, relaxed and without its final CR LF, ends the signed text, and
    // the signature is then appended to the same field text.
    std::string signature = "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + domain_ +
                            "; s=" + selector_ + ";\r\n\tt=" + std::to_string(now) +
                            "; h=" + names + ";\r\n\tbh=" + BodyHash(body) + ";\r\n\tb=";
    std::string signedField = RelaxedHeader(signature);
    signedField.resize(signedField.size() - kCrLf.size());
    canonical += signedField;

    MdContext context(EVP_MD_CTX_new());
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSignUpdate(context.get(), canonical.data(), canonical.size()) != 1) {
        return {};
    }
    std::size_t length = 0;
    // The first call gives the signature length, the second writes it.
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) return {};
    std::vector<unsigned char> bytes(length);
    if (EVP_DigestSignFinal(context.get(), bytes.data(), &length) != 1) return {};
    signature += Base64(bytes.data(), length);
    signature += kCrLf;
    return signature;
}

}  // namespace qv::sendle
