// Hop 7 of the installation check: where Hollin or Pellar has a certificate, it belongs to its
// key, names this host and does not expire soon; where Sendle signs with DKIM, the selector's
// TXT record publishes the public half of the signing key.
#include <arpa/nameser.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <resolv.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "DkimKey.h"
#include "DnsAnswer.h"
#include "Resolver.h"
#include "net/LocalHostName.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

// A certificate with fewer than this many whole days before notAfter fails hop 7; 13 days fails
// and 14 passes.
constexpr int kWarnDays = 14;
// The buffer starts zeroed and gethostname is given one byte less than its size, so the last byte
// stays zero and the name is always terminated.
constexpr std::size_t kHostNameSize = 256;

// These deleters let the unique_ptrs below close the file and free the OpenSSL objects on every
// return path, including after a failed PEM read.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Returns the first PEM certificate in the file. It returns null when the file cannot be opened or
// holds no readable certificate.
CertPtr ReadCertificate(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return nullptr;
    return CertPtr(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
}

// Like ReadCertificate, but reads a PEM private key. Passing null for the callback arguments means
// no password callback is supplied.
KeyPtr ReadKey(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return nullptr;
    return KeyPtr(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

// The names this host answers by: the canonical name and the plain host name.
std::vector<std::string> HostNames() {
    // The canonical name always comes first, because CheckCertificate reports front() as the host.
    // The plain name from gethostname is added only when it differs from the canonical one.
    std::vector<std::string> names{LocalCanonicalHostName()};
    char name[kHostNameSize] = {};
    if (gethostname(name, sizeof name - 1) == 0 && names.front() != name) names.emplace_back(name);
    return names;
}

bool NamesHost(X509* cert) {
    for (const std::string& name : HostNames()) {
        // X509_check_host returns 1 only on a match; with flags 0, OpenSSL's default name-matching
        // rules apply. Any listed name is enough.
        if (X509_check_host(cert, name.data(), name.size(), 0, nullptr) == 1) return true;
    }
    return false;
}

int DaysLeft(X509* cert) {
    int days = 0;
    int seconds = 0;
    // A null first time means "now", so days counts from the present to notAfter and goes negative
    // once the certificate has expired. The leftover seconds are dropped, so 13 days and 23 hours
    // counts as 13.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert)) != 1) return -1;
    return days;
}

// One service's certificate and key; a figure, or a failure.
HopResult CheckCertificate(const CheckContext& context, const char* file,
                           const CConfigFile& config) {
    // Both paths go through ConfigPath, so a value from the file is resolved the same way for the
    // certificate and for the key.
    const std::string certPath = ConfigPath(context, config.GetString("TlsCertificate"));
    const std::string keyPath = ConfigPath(context, config.GetString("TlsKey"));
    const CertPtr cert = ReadCertificate(certPath);
    if (!cert) {
        return HopFailed(Hop::TlsDkim, file,
                         Format(kTextCauseTlsUnreadable, "TlsCertificate", certPath),
                         Format(kTextFixTlsUnreadable, file));
    }
    const KeyPtr key = ReadKey(keyPath);
    if (!key) {
        return HopFailed(Hop::TlsDkim, file, Format(kTextCauseTlsUnreadable, "TlsKey", keyPath),
                         Format(kTextFixTlsUnreadable, file));
    }
    // Checked only after both files have parsed. The order of the steps decides which cause is
    // reported: unreadable certificate, then unreadable key, then mismatch, then host name, then
    // expiry.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        return HopFailed(Hop::TlsDkim, file, Format(kTextCauseTlsMismatch, certPath, keyPath),
                         Format(kTextFixTlsMismatch, file));
    }
    const std::string host = HostNames().front();
    if (!NamesHost(cert.get())) {
        return HopFailed(Hop::TlsDkim, file, Format(kTextCauseTlsHost, certPath, host),
                         kTextFixTlsHost);
    }
    const int days = DaysLeft(cert.get());
    if (days < kWarnDays) {
        return HopFailed(Hop::TlsDkim, file, Format(kTextCauseTlsExpiry, certPath, days),
                         kTextFixTlsExpiry);
    }
    return HopOk(Hop::TlsDkim, Format(kTextFigureTls, file, certPath, host, days));
}

// The character strings of every TXT record at `name`, each record's strings joined.
std::vector<std::string> TxtRecords(const std::string& name) {
    // Any failure (no resolver state, a failed query, a malformed record) gives an empty or
    // shorter list. CheckDkim reports an empty list as "no record".
    std::vector<std::string> records;
    res_state state = sendle::ReadyResolverState();
    if (state == nullptr) return records;
    sendle::dns::Answer answer;
    answer.length =
        res_nquery(state, name.c_str(), ns_c_in, ns_t_txt, answer.bytes, sendle::dns::kAnswerSize);
    if (answer.length < 0) return records;
    const unsigned char* at = sendle::dns::SkipQuestions(answer);
    sendle::dns::Record record;
    // The loop is bounded by the answer count and also stops at the first record that cannot be
    // parsed. Records of other types in the answer, such as a CNAME, are skipped.
    for (int left = sendle::dns::AnswerCount(answer); at != nullptr && left > 0; --left) {
        if (!sendle::dns::NextRecord(answer, at, record)) break;
        if (record.type != ns_t_txt) continue;
        std::string text;
        // Each TXT character-string is one length byte followed by that many bytes. The append is
        // clamped to the bytes left, and the strings are joined with nothing between them, so a
        // key split over several strings comes back whole.
        for (int i = 0; i < record.dataLength;) {
            const int length = record.data[i++];
            text.append(reinterpret_cast<const char*>(record.data + i),
                        std::min(length, record.dataLength - i));
            i += length;
        }
        records.push_back(std::move(text));
    }
    return records;
}

// The value of the "p=" tag of a DKIM record, blanks removed.
std::string PublicKeyTag(const std::string& record) {
    // Removing spaces and tabs first turns "v=DKIM1; k=rsa; p=MIIB..." into
    // "v=DKIM1;k=rsa;p=MIIB...". The tag scan then finds "p=" at the start of the third part and
    // returns "MIIB...".
    std::string compact;
    for (const char c : record) {
        if (c != ' ' && c != '\t') compact += c;
    }
    for (std::size_t start = 0; start < compact.size();) {
        std::size_t end = compact.find(';', start);
        if (end == compact.npos) end = compact.size();
        if (compact.compare(start, 2, "p=") == 0) return compact.substr(start + 2, end - start - 2);
        start = end + 1;
    }
    // No "p=" tag, or a lower-case match only, yields an empty string. That never equals the
    // non-empty key that CheckDkim expects.
    return {};
}

HopResult CheckDkim(const CheckContext& context) {
    const std::string domain = context.sendle.GetString("DkimDomain");
    const std::string selector = context.sendle.GetString("DkimSelector");
    const std::string keyPath = ConfigPath(context, context.sendle.GetString("DkimKey"));
    // With selector "mail" and domain "example.com", the query name is
    // "mail._domainkey.example.com".
    const std::string name = selector + "._domainkey." + domain;
    const std::string expected = DkimPublicKeyOfFile(keyPath);
    if (expected.empty()) {
        return HopFailed(Hop::TlsDkim, name, Format(kTextCauseTlsUnreadable, "DkimKey", keyPath),
                         Format(kTextFixTlsUnreadable, "sendle.cfg"));
    }
    std::vector<std::string> records;
    {
        // Both scope objects live only for the query and are destroyed at the closing brace, the
        // resolver scope first.
        const CScopedConfigDir configDir(context.dir);
        const sendle::CResolverScope resolver;
        records = TxtRecords(name);
    }
    if (records.empty()) {
        return HopFailed(Hop::TlsDkim, name, Format(kTextCauseDkimMissing, name),
                         kTextFixDkimMissing);
    }
    for (const std::string& record : records) {
        // A match on any one record is enough, so extra or older records at the same name do not
        // fail the hop.
        if (PublicKeyTag(record) == expected)
            return HopOk(Hop::TlsDkim, Format(kTextFigureDkim, name));
    }
    return HopFailed(Hop::TlsDkim, name, Format(kTextCauseDkimDiffers, name), kTextFixDkimDiffers);
}

}  // namespace

HopResult CheckTlsDkim(const CheckContext& context) {
    std::vector<std::string> figures;
    const std::pair<const char*, const CConfigFile*> services[] = {{"hollin.cfg", &context.hollin},
                                                                   {"pellar.cfg", &context.pellar}};
    for (const auto& [file, config] : services) {
        // A service is skipped only when both keys are empty. If only one is set, CheckCertificate
        // runs and reports the empty one as unreadable.
        if (config->GetString("TlsCertificate").empty() && config->GetString("TlsKey").empty()) {
            continue;
        }
        HopResult result = CheckCertificate(context, file, *config);
        // The first failing part is returned at once, so the parts after it are not checked in
        // this run.
        if (result.outcome != HopOutcome::Ok) return result;
        figures.push_back(std::move(result.figure));
    }
    // Counts how many of the three DKIM keys are non-empty, giving a value from 0 to 3.
    const int dkimKeys = int{!context.sendle.GetString("DkimDomain").empty()} +
                         int{!context.sendle.GetString("DkimSelector").empty()} +
                         int{!context.sendle.GetString("DkimKey").empty()};
    if (dkimKeys != 0 && dkimKeys != 3) {
        return HopFailed(Hop::TlsDkim, "sendle.cfg", kTextCauseDkimHalf, kTextFixDkimHalf);
    }
    if (dkimKeys == 3) {
        HopResult result = CheckDkim(context);
        if (result.outcome != HopOutcome::Ok) return result;
        figures.push_back(std::move(result.figure));
    }
    if (figures.empty()) return HopSkipped(Hop::TlsDkim, kTextSkipNoTlsDkim);
    std::string figure;
    // Parts are joined with "; ", e.g. "hollin.cfg: ... days left; mail._domainkey.example.com
    // matches DkimKey".
    for (const std::string& part : figures) figure += (figure.empty() ? "" : "; ") + part;
    return HopOk(Hop::TlsDkim, figure);
}

}  // namespace qv::setup
