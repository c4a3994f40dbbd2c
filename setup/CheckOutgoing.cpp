// Hop 6 of the installation check: the way out. With a relay in "sendmail.cmd" the relay must
// answer EHLO; otherwise the mail exchanger of a domain is looked up as Sendle looks it up and
// must greet. Nothing is sent.
#include <chrono>
#include <fstream>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "CommandLine.h"
#include "MxLookup.h"
#include "Output.h"
#include "Resolver.h"
#include "SmtpSender.h"
#include "net/LocalHostName.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

using Clock = std::chrono::steady_clock;
// Read from the configuration directory. It may hold a Sendle command line that names a relay.
constexpr const char* kSendmailScript = "sendmail.cmd";
constexpr const char* kSendleProgram = "sendle";

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The words of a shell command line: blanks separate, quotes and backslashes as the shell
// reads them (enough for what the setup writes).
std::vector<std::string> ShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The test uses >=, so both "sendle" and "/usr/bin/sendle" match.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Sendle's command line in "sendmail.cmd"; direct sending when the script has none.
sendle::CRunOptions SendleCommand(const CheckContext& context) {
    // Only the first line whose first word ends in "sendle" is used. A missing script gives the
    // direct result below.
    std::ifstream script(context.dir + kSendmailScript);
    std::string line;
    while (std::getline(script, line)) {
        std::vector<std::string> words = ShellWords(line);
        if (words.empty() || !EndsWith(words.front(), kSendleProgram)) continue;
        words.erase(words.begin());
        return sendle::ParseCommandLine(words);
    }
    // Direct sending keeps the other defaults, including the port that CheckExchanger connects to.
    sendle::CRunOptions direct;
    direct.mxMode = true;
    return direct;
}

// The last reply without its line end. Callers show it up to its first NUL byte (c_str()).
std::string Reply(const sendle::CSmtpSender& smtp) {
    std::string text = smtp.LastReply();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

sendle::CSmtpTimeouts Timeouts(const CheckContext& context) {
    // The single network limit is used for all four SMTP timeouts.
    const auto limit = context.options.networkLimit;
    return {limit, limit, limit, limit};
}

HopResult CheckRelay(const CheckContext& context, const std::string& relay, int port) {
    const std::string where = relay + ":" + std::to_string(port);
    sendle::CSmtpSender smtp(Timeouts(context));
    const auto start = Clock::now();
    if (!ConnectWithin(smtp, relay, port, context.options.networkLimit)) {
        return HopFailed(Hop::Outgoing, where,
                         Format(kTextCauseRelayConnect, where, SocketErrorText(smtp.LastError())),
                         kTextFixRelayConnect);
    }
    // `step` tracks the exchange that failed, so the cause names either the connection greeting or
    // EHLO.
    const char* step = kTextStepConnection;
    bool answered = smtp.ReadGreeting() == 220;
    if (answered) {
        step = "EHLO";
        answered = smtp.Send("EHLO " + LocalCanonicalHostName() + "\r\n") > 0 &&
                   smtp.ReadReply(context.options.networkLimit) == 250;
    }
    if (!answered) {
        return HopFailed(Hop::Outgoing, where,
                         Format(kTextCauseRelayReply, where, step, Reply(smtp).c_str()),
                         kTextFixRelayReply);
    }
    smtp.Quit();
    return HopOk(Hop::Outgoing, Format(kTextFigureRelay, where, ElapsedMs(start)));
}

HopResult CheckExchanger(const CheckContext& context, const std::string& domain, int port) {
    std::vector<std::string> hosts;
    int resultCode = 0;
    {
        // These scopes end at the closing brace, so MAILCONFIGDIR and the capture last only for
        // the lookup, not for the connection.
        const CScopedConfigDir configDir(context.dir);
        std::string trace;  // Sendle's lookup trace stays out of the check's lines
        const sendle::COutputCapture capture(trace);
        const sendle::CResolverScope resolver;
        if (sendle::getmxrr(domain, hosts, false, resultCode) < 0 || hosts.empty()) {
            // A kExNoHost result means the domain has no usable data. Every other failure, an
            // empty host list included, is reported as temporary.
            if (resultCode == sendle::kExNoHost) {
                return HopFailed(Hop::Outgoing, domain, Format(kTextCauseNoDomainData, domain),
                                 kTextFixNoDomainData);
            }
            return HopFailed(Hop::Outgoing, domain, Format(kTextCauseDnsTemporary, domain),
                             kTextFixDnsTemporary);
        }
    }
    std::string exchanger = hosts.front();
    // "mx.example.org." becomes "mx.example.org" for connecting, while the figure below shows the
    // name as it was returned.
    if (!exchanger.empty() && exchanger.back() == '.') exchanger.pop_back();
    const std::string where = exchanger + ":" + std::to_string(port);
    sendle::CSmtpSender smtp(Timeouts(context));
    const auto start = Clock::now();
    if (!ConnectWithin(smtp, exchanger, port, context.options.networkLimit)) {
        return HopFailed(Hop::Outgoing, domain,
                         Format(kTextCauseMxConnect, where, SocketErrorText(smtp.LastError())),
                         kTextFixMx);
    }
    // Only the greeting is checked here, and no EHLO is sent.
    if (smtp.ReadGreeting() != 220) {
        return HopFailed(Hop::Outgoing, domain,
                         Format(kTextCauseMxGreeting, where, Reply(smtp).c_str()), kTextFixMx);
    }
    smtp.Quit();
    return HopOk(Hop::Outgoing, Format(kTextFigureMx, domain, hosts.front(),
                                       static_cast<int>(hosts.size()), ElapsedMs(start)));
}

}  // namespace

HopResult CheckOutgoing(const CheckContext& context) {
    const sendle::CRunOptions run = SendleCommand(context);
    // A relay is checked only when the script turns MX mode off and names a server. Otherwise the
    // mxDomain option is used, or else the first configured domain, and the hop is skipped when
    // neither exists.
    if (!run.mxMode && !run.server.empty()) return CheckRelay(context, run.server, run.port);
    std::string domain = context.options.mxDomain;
    if (domain.empty() && !context.domains.empty()) domain = context.domains.front();
    if (domain.empty()) return HopSkipped(Hop::Outgoing, kTextSkipNoDomain);
    return CheckExchanger(context, domain, run.port);
}

}  // namespace qv::setup
