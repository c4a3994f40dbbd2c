// A self-signed server certificate for a host name, with its key, written as PEM files.
#pragma once

#include <string>

namespace qv {

struct SelfSignedRequest {
    std::string hostName;   // subject common name and DNS subject alternative name
    int validDays = 825;    // from now
    int validFromDays = 0;  // start of validity relative to now (negative: in the past)
};

// Makes a P-256 key and a certificate signed by it. The key file is created with mode 0600
// (an existing file is replaced), the certificate with 0644. False, with a reason, on failure.
bool WriteSelfSignedCertificate(const SelfSignedRequest& request,
                                const std::string& certificateFile, const std::string& keyFile,
                                std::string& reason);

}  // namespace qv
