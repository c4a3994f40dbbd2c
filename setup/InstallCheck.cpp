// The installation check: the hops in order, their lines, and `setup --check`.
#include "InstallCheck.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "text/Atoi.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

std::string WithSlash(std::string dir) {
    // An empty directory stays empty; "/etc/qv" becomes "/etc/qv/".
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Echo off on the terminal while it lives.
class CNoEcho {
  public:
    // `saved_` records whether the terminal settings could be read; if not, echo is left alone and
    // the destructor restores nothing.
    CNoEcho() : saved_(tcgetattr(STDIN_FILENO, &old_) == 0) {
        if (!saved_) return;
        termios quiet = old_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input typed before echo was turned off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~CNoEcho() {
        if (saved_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_);
    }
    CNoEcho(const CNoEcho&) = delete;
    CNoEcho& operator=(const CNoEcho&) = delete;

  private:
    termios old_{};
    bool saved_;
};

// admin's password: the environment's, else asked on the terminal, else none.
std::optional<std::string> CheckPassword() {
    // A set variable wins even when it is empty, so an empty password can be given without a
    // prompt.
    if (const char* value = std::getenv(kCheckPasswordVariable)) return std::string(value);
    // Without a terminal there is no prompt and no password, so the POP3 hop is skipped.
    if (isatty(STDIN_FILENO) == 0) return std::nullopt;
    std::fputs(kTextCheckPasswordPrompt, stdout);
    std::fflush(stdout);
    std::string password;
    {
        // The inner scope restores echo before the newline is printed; the newline replaces the
        // Enter that was not echoed.
        const CNoEcho quiet;
        if (!std::getline(std::cin, password)) return std::nullopt;
    }
    std::fputs("\n", stdout);
    return password;
}

}  // namespace

HopResult HopOk(Hop hop, std::string figure) {
    return {hop, HopOutcome::Ok, std::move(figure), {}, {}};
}

HopResult HopFailed(Hop hop, std::string figure, std::string cause, std::string fix) {
    return {hop, HopOutcome::Failed, std::move(figure), std::move(cause), std::move(fix)};
}

HopResult HopSkipped(Hop hop, std::string reason) {
    // A skipped hop carries its reason in `figure`, which is where FormatHopLine prints it.
    return {hop, HopOutcome::Skipped, std::move(reason), {}, {}};
}

std::string ConfigPath(const CheckContext& context, const std::string& value) {
    // Empty and absolute values stay unchanged; "queue" under "/etc/qv/" becomes "/etc/qv/queue".
    if (value.empty() || value.front() == '/') return value;
    return context.dir + value;
}

CScopedConfigDir::CScopedConfigDir(const std::string& dir) {
    // The earlier value is saved so that the destructor can put it back, or unset the variable
    // when there was none.
    if (const char* value = std::getenv(kConfigDirVariable)) previous_ = value;
    setenv(kConfigDirVariable, dir.c_str(), 1);
}

CScopedConfigDir::~CScopedConfigDir() {
    if (previous_) {
        setenv(kConfigDirVariable, previous_->c_str(), 1);
    } else {
        unsetenv(kConfigDirVariable);
    }
}

int CheckReport::FailedCount() const {
    int failed = 0;
    for (const HopResult& result : hops) failed += result.outcome == HopOutcome::Failed ? 1 : 0;
    return failed;
}

CheckReport RunInstallCheck(const CheckOptions& options,
                            const std::function<void(const HopResult&)>& onHop) {
    CheckContext context;
    context.options = options;
    context.dir = WithSlash(options.configDir);
    CheckReport report;
    auto record = [&](HopResult result) {
        // The callback sees each result before it is stored, so progress shows while later hops
        // are still running.
        if (onHop) onHop(result);
        report.hops.push_back(std::move(result));
    };
    record(CheckConfiguration(context));
    // `configured` is set by CheckConfiguration. Without it, hops 2 through 7 are each recorded as
    // skipped, so the report still holds seven results.
    if (!context.configured) {
        for (int hop = static_cast<int>(Hop::Services); hop <= kHopCount; ++hop) {
            record(HopSkipped(static_cast<Hop>(hop), kTextSkipNoConfiguration));
        }
        return report;
    }
    record(CheckServices(context));
    record(CheckSmtpIn(context));
    record(CheckDelivery(context));
    record(CheckPop3Out(context));
    // The test message that the earlier hops sent is removed before the outgoing hop, even when
    // one of those hops failed.
    RemoveTestMessage(context);
    record(CheckOutgoing(context));
    record(CheckTlsDkim(context));
    return report;
}

std::string FormatHopLine(const HopResult& result) {
    const int number = static_cast<int>(result.hop);
    // Hop numbers start at 1 and the name table at 0: SmtpIn, number 3, uses kTextHopNames[2].
    const char* name = kTextHopNames[number - 1];
    switch (result.outcome) {
        case HopOutcome::Ok:
            return Format(kTextCheckLineOk, number, name, result.figure);
        case HopOutcome::Failed:
            return Format(kTextCheckLineFailed, number, name, result.figure, result.cause,
                          result.fix);
        case HopOutcome::Skipped:
            break;
    }
    // Skipped breaks out of the switch, so the function returns a line for any value.
    return Format(kTextCheckLineSkipped, number, name, result.figure);
}

std::string FormatVerdict(const CheckReport& report) {
    if (report.Passed()) return kTextCheckPassed;
    return Format(kTextCheckFailed, report.FailedCount());
}

int RunCheckCommand(const std::string& mxDomain) {
    CheckOptions options;
    options.configDir = ConfigDirectory();
    if (options.configDir.empty()) {
        std::fprintf(stderr, "%s\n", kTextCheckNoConfigDir);
        return 1;
    }
    options.mxDomain = mxDomain;
    options.password = CheckPassword();
    if (const char* wait = std::getenv(kCheckWaitVariable)) {
        // The variable gives the delivery wait in whole seconds.
        options.deliveryLimit = std::chrono::seconds(AtoiInt(wait));
    }
    std::printf("%s\n", Format(kTextCheckStarting, options.configDir).c_str());
    const CheckReport report = RunInstallCheck(options, [](const HopResult& result) {
        std::printf("%s\n", FormatHopLine(result).c_str());
        std::fflush(stdout);
    });
    std::printf("%s\n", FormatVerdict(report).c_str());
    // The exit status is 0 only when no hop failed; skipped hops do not count as failures.
    return report.Passed() ? 0 : 1;
}

}  // namespace qv::setup
