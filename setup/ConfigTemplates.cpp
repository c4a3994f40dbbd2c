// The configuration templates, line by line.
#include "ConfigTemplates.h"

#include <algorithm>

#include "ConfigLines.h"
#include "DkimKey.h"
#include "SendleConfig.h"
#include "SetupFiles.h"
#include "SetupTexts.h"
#include "accounts/AddressText.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::setup {

namespace {

constexpr const char* kSampleDomain = "example.com";
constexpr const char* kSampleNameServer = "127.0.0.1";
constexpr const char* kSampleSelector = "mail";
constexpr int kBounceAfterHours = 120;

using Lines = std::vector<std::string>;

// Every line, the last one included, ends in CR LF.
std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string Settle(const std::string& fromSnapshot, const std::string& directory,
                   const char* name) {
    // A directory taken from the existing configuration wins. Otherwise the name is appended to
    // the chosen directory, so "spool" gives directory + "spool". Either result then passes
    // through WithoutSlash.
    return WithoutSlash(fromSnapshot.empty() ? directory + name : fromSnapshot);
}

std::string InterfaceLine(const InstallChoices& choices) {
    // With listenIndex 0, only a commented sample is written, so the file has no Interface key.
    if (choices.listenIndex == 0) return "#Interface:\t192.168.0.1";
    return "Interface:\t" + choices.listenAddress;
}

// "Port:" with two tabs, as every short key of the templates.
std::string PortLine(int port) {
    // E.g. port 110 gives "Port:\t\t110".
    return "Port:\t\t" + std::to_string(port);
}

// A list value: items joined by ",", an item with a blank, quote or comma in double quotes.
std::string JoinList(const std::vector<std::string>& items) {
    std::string value;
    for (const std::string& item : items) {
        if (!value.empty()) value += ',';
        const bool quote = item.find_first_of(" \",") != std::string::npos;
        value += quote ? "\"" + item + "\"" : item;
    }
    return value;
}

// The TLS lines of hollin.cfg or pellar.cfg (none without TLS).
Lines TlsLines(const TlsChoice& tls, int implicitPort) {
    if (tls.source == TlsSource::None) return {};
    Lines lines{"", "# TLS certificate and key (PEM files; the key readable by root only)",
                "TlsCertificate:\t" + tls.certificateFile, "TlsKey:\t\t" + tls.keyFile};
    // The TlsPort line is written only for implicit TLS, with the port the caller passes:
    // kPop3TlsPort for pellar.cfg and kSmtpTlsPort for hollin.cfg.
    if (tls.implicitPorts) lines.push_back("TlsPort:\t" + std::to_string(implicitPort));
    return lines;
}

// The left list is taken by value and extended, so the operands passed by the template functions
// are not changed.
Lines operator+(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::string Domains(const InstallChoices& choices) {
    Lines lines{"# MDA Domain Database"};
    // One domain per line, after the comment line.
    lines.insert(lines.end(), choices.domains.begin(), choices.domains.end());
    return Join(lines);
}

std::string Sortwell(const MailDirectories& dirs) {
    return Join({kTextLineStars, "# Quorvane Mail Delivery Agent 2.1 for Windows NT",
                 kTextLineStars, "", "# directory for incoming mail", "QueueDir:\t" + dirs.queue,
                 "", "# directories for local accounts", "SpoolDir:\t" + dirs.spool,
                 "OutgoingDir:\t" + dirs.outgoing, "ErrorDir:\t" + dirs.error});
}

std::string Pellar(const InstallChoices& choices, const MailDirectories& dirs) {
    return Join(
        Lines{kTextLineStars, "# Quorvane POP3 Server 2.1 for Windows NT ", kTextLineStars, "",
              "# IP-adresse and TCP-port on which the server should listen", InterfaceLine(choices),
              PortLine(choices.pop3Port), "",
              "# number of positions in the listen queue and maximum parallel server threads",
              "Backlog:\t5", "MaxThreads:\t4", "", "# directory with User-directories",
              "SpoolDir:\t" + dirs.spool} +
        TlsLines(choices.tls, kPop3TlsPort));
}

std::string Hollin(const InstallChoices& choices, const MailDirectories& dirs) {
    return Join(
        Lines{kTextLineStars,
              "# Quorvane SMTP Server 2.1 for Windows NT ",
              kTextLineStars,
              "",
              "# IP-adresse and TCP-port on which the server should listen",
              InterfaceLine(choices),
              PortLine(choices.smtpPort),
              "",
              "# number of positions in the listen queue and maximum parallel server threads",
              "Backlog:\t5",
              "MaxThreads:\t4",
              "",
              "# maximum number of recipients of one mail, default is 100",
              "# set to zero to disable limitation",
              "MaxRecipients:\t0",
              "",
              "# directory for incoming messages",
              "QueueDir:\t" + dirs.queue,
              "",
              "# directories for local accounts",
              "SpoolDir:\t" + dirs.spool,
              "",
              "# mask the sender domain to this string",
              "#MaskDomain:\tlocalhost",
              "",
              "# SPAM-SUPRESSION-FUNCTIONS",
              "",
              "# specify if sender should by checked for existenz (=1) or not (=0)",
              "CheckSender:\t0",
              "",
              "# specify which IP-ranges are allowed to access the server or relay",
              "# via the server. seperate start-IP and netmask with a \"/\" and seperate",
              "# different IP-range-entries with a \",\"",
              "AllowAccess:\t0.0.0.0/0.0.0.0",
              "AllowRelay:\t" + JoinList(choices.relayRanges),
              "",
              "# specifies the maximum mail size in kilobytes",
              "# set to zero to disable limitation",
              "MaxSize:\t0",
              "",
              "#Mime-Autoconvert abschalten mit =0:",
              "ConvertFromQP:\t0"} +
        TlsLines(choices.tls, kSmtpTlsPort));
}

std::string Logmere(const InstallChoices& choices, const ConfigSnapshot& snapshot) {
    // An existing logmere.cfg is written back from its normalised lines, so "Key: value" is
    // written as "Key:value" and tabs in the value are lost.
    if (!UsesLogTemplate(snapshot)) return Join(snapshot.logmere.Lines());
    return Join({kTextLineStars, "# Quorvane SYSLOG Server 2.1 for Windows NT", kTextLineStars, "",
                 "*.*:\t" + choices.directory + "syslog/all.txt"});
}

// An existing resolv.conf is written back line by line, trimmed but not split at ":": its
// lines are keyword lines, and a name server given as an IPv6 address holds colons.
std::string Resolv(const ConfigSnapshot& snapshot) {
    if (snapshot.resolv.Empty()) {
        return Join({std::string("domain ") + kSampleDomain,
                     std::string("nameserver ") + kSampleNameServer});
    }
    // When resolv.conf exists, only trimmed lines are written back, not normalised ones.
    return Join(snapshot.resolv.Raw());
}

std::string KeyLine(const char* key, const std::string& value) {
    return std::string(key) + ":\t" + value;
}

// The three DKIM lines with their comment; as comments with sample values when none is set.
Lines DkimLines(const InstallChoices& choices, const std::string& dkimKey) {
    if (dkimKey.empty()) {
        // The comment line is written in both cases. Without a key, the three DKIM lines start
        // with "#", which leaves them inactive but shows their form with sample values.
        return {kTextLineSendleComment3, "#" + KeyLine(sendle::kKeyDkimDomain, kSampleDomain),
                "#" + KeyLine(sendle::kKeyDkimSelector, kSampleSelector),
                "#" + KeyLine(sendle::kKeyDkimKey,
                              choices.directory + DkimKeyFileName(kSampleSelector))};
    }
    return {kTextLineSendleComment3, KeyLine(sendle::kKeyDkimDomain, choices.dkimDomain),
            KeyLine(sendle::kKeyDkimSelector, choices.dkimSelector),
            KeyLine(sendle::kKeyDkimKey, dkimKey)};
}

// A DKIM key line, or the comment this setup writes above them.
bool IsDkimLine(const std::string& line) {
    if (line == kTextLineSendleComment3) return true;
    // Normalising first makes " dkimdomain :\tx" match whatever the case or spacing. Lines that
    // begin with "#" keep the "#" in their key and never match.
    const std::string normal = CConfigLines::Normalise(line);
    const std::size_t colon = normal.find(':');
    if (colon == std::string::npos) return false;
    const std::string key = ToLowerAscii(normal.substr(0, colon));
    for (const char* dkimKey :
         {sendle::kKeyDkimDomain, sendle::kKeyDkimSelector, sendle::kKeyDkimKey}) {
        if (key == ToLowerAscii(dkimKey)) return true;
    }
    return false;
}

}  // namespace

std::string SendleConfigText(const InstallChoices& choices, const std::string& dkimKey) {
    // The fixed part: title, then TryAllExchangers 1 and BounceAfterHours 120, each under its
    // comment, then the DKIM block from DkimLines.
    Lines lines{kTextLineStars,
                kTextLineSendleTitle,
                kTextLineStars,
                "",
                kTextLineSendleComment1,
                KeyLine(sendle::kKeyTryAllExchangers, "1"),
                "",
                kTextLineSendleComment2,
                KeyLine(sendle::kKeyBounceAfterHours, std::to_string(kBounceAfterHours)),
                ""};
    const Lines dkim = DkimLines(choices, dkimKey);
    lines.insert(lines.end(), dkim.begin(), dkim.end());
    return Join(lines);
}

std::string SendleConfigWithDkim(const std::string& existing, const InstallChoices& choices,
                                 const std::string& dkimKey) {
    Lines lines;
    std::size_t start = 0;
    while (start < existing.size()) {
        // When no LF is left, find returns npos and min makes the line run to the end. start then
        // moves past the end and the loop stops, so a trailing newline adds no empty line.
        const std::size_t end = std::min(existing.find('\n', start), existing.size());
        std::string line = existing.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!IsDkimLine(line)) lines.push_back(std::move(line));
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    lines.emplace_back();
    const Lines dkim = DkimLines(choices, dkimKey);
    lines.insert(lines.end(), dkim.begin(), dkim.end());
    return Join(lines);
}

MailDirectories SettleMailDirectories(const InstallChoices& choices,
                                      const ConfigSnapshot& snapshot) {
    const std::string& dir = choices.directory;
    // The braces fill MailDirectories by position: spool, queue, outgoing, error.
    return {Settle(snapshot.spoolDir, dir, "spool"), Settle(snapshot.queueDir, dir, "queue"),
            Settle(snapshot.outgoingDir, dir, "outgoing"), Settle(snapshot.errorDir, dir, "error")};
}

bool UsesLogTemplate(const ConfigSnapshot& snapshot) {
    // The template is used only when no logmere.cfg lines were read.
    return snapshot.logmere.Empty();
}

std::vector<ConfigFileText> BuildConfigFiles(const InstallChoices& choices,
                                             const ConfigSnapshot& snapshot) {
    // The directories are settled once, so sortwell.cfg, pellar.cfg and hollin.cfg all name the
    // same paths.
    const MailDirectories dirs = SettleMailDirectories(choices, snapshot);
    return {{"domains", Domains(choices)},
            {"sortwell.cfg", Sortwell(dirs)},
            {"pellar.cfg", Pellar(choices, dirs)},
            {"hollin.cfg", Hollin(choices, dirs)},
            {"logmere.cfg", Logmere(choices, snapshot)},
            {"resolv.conf", Resolv(snapshot)}};
}

}  // namespace qv::setup
