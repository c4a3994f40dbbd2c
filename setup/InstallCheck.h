// The installation check: a real message sent along the whole road of the installed
// configuration, one result per hop, so that `setup --check`, the wizard and the tests share
// one verdict. It changes nothing but the test message, which it removes again.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::setup {

enum class Hop {
    Configuration = 1,
    Services,
    SmtpIn,
    Delivery,
    Pop3Out,
    Outgoing,
    TlsDkim,
};
inline constexpr int kHopCount = 7;

enum class HopOutcome { Ok, Failed, Skipped };

// What one hop found: the figure it measured and, on failure, the cause and its fix; a skipped
// hop says why in `figure`.
struct HopResult {
    Hop hop = Hop::Configuration;
    HopOutcome outcome = HopOutcome::Skipped;
    std::string figure;
    std::string cause;
    std::string fix;
};

struct CheckOptions {
    std::string configDir;                // the installed configuration directory
    std::string mxDomain;                 // empty: the first local domain
    std::optional<std::string> password;  // admin's; without it the POP3 hop is skipped
    std::chrono::milliseconds deliveryLimit = std::chrono::seconds(20);
    std::chrono::milliseconds networkLimit = std::chrono::seconds(10);
};

struct CheckReport {
    std::vector<HopResult> hops;  // in hop order, all seven
    int FailedCount() const;
    bool Passed() const { return FailedCount() == 0; }
};

// Runs the seven hops in order; `onHop`, when given, sees each result as soon as it is known.
CheckReport RunInstallCheck(const CheckOptions& options,
                            const std::function<void(const HopResult&)>& onHop = {});

// "3. SMTP in: ok (...)", "... FAILED (...) - cause: fix.", "... skipped (...)".
std::string FormatHopLine(const HopResult& result);
// The closing line: passed, or how many hops failed.
std::string FormatVerdict(const CheckReport& report);

// `setup --check [DOMAIN]`: the check of MAILCONFIGDIR with its lines on standard output;
// the password from QV_CHECK_PASSWORD, else asked on the terminal. 0 when no hop failed.
int RunCheckCommand(const std::string& mxDomain);

}  // namespace qv::setup
