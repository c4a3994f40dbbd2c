// The answers of the wizard (or of a batch file) that the installation works from.
#pragma once

#include <string>
#include <vector>

#include "ExistingConfig.h"

namespace qv::setup {

inline constexpr int kDefaultSmtpPort = 25;
inline constexpr int kDefaultPop3Port = 110;
inline constexpr int kSmtpTlsPort = 465;
inline constexpr int kPop3TlsPort = 995;

// Where the services' TLS certificate and key come from: none (no TLS), files the host
// already has, or a self-signed pair that the installation generates.
enum class TlsSource { None, Existing, SelfSigned };

struct TlsChoice {
    TlsSource source = TlsSource::None;
    std::string certificateFile;  // full paths, as the configuration files name them
    std::string keyFile;
    std::string hostName;        // the self-signed certificate's name
    bool implicitPorts = false;  // listeners with TLS from the start on 465 and 995
    bool operator==(const TlsChoice&) const = default;
};

struct InstallChoices {
    std::string directory;  // installation and configuration directory, ending with "/"
    int listenIndex = 0;    // 0: "All available IPs"
    std::string listenAddress;
    std::vector<std::string> relayRanges;  // "address/netmask"
    std::vector<std::string> domains;
    std::vector<Account> accounts;
    bool viaRelay = false;  // false: directly to each domain's mail exchanger
    std::string relayHost;
    bool atSpecificTimes = false;  // false: immediately
    bool schedulingEnabled = false;
    std::vector<std::string> times;  // "HH:MM"
    bool newInstallation = true;
    // Not empty: a DKIM key is made (or kept) for this selector and domain, and Sendle signs.
    std::string dkimSelector;
    std::string dkimDomain;
    // Only the batch mode changes these (unprivileged ports for a demo or a test).
    int smtpPort = kDefaultSmtpPort;
    int pop3Port = kDefaultPop3Port;
    TlsChoice tls;
};

}  // namespace qv::setup
