// The checks of the wizard's pages and the summary of the last page.
#include "Validation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "MountTable.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SetupTexts.h"
#include "accounts/AddressText.h"
#include "net/LocalHostName.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only, at most three of them significant enough to stay below the limit.
bool IsNumberBelow(std::string_view text, int limit) {
    // Example with limit 256: "255" passes. "256" fails as soon as the value reaches 256, and
    // "0001" passes because leading zeros keep the value small.
    if (text.empty()) return false;
    long value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
        if (value >= limit) return false;
    }
    return true;
}

std::string Keep(std::string_view text, std::string_view allowed) {
    std::string kept;
    for (const char c : text) {
        if (IsDigit(c) || allowed.find(c) != std::string_view::npos) kept += c;
    }
    return kept;
}

// Always returns at least one part. An empty text gives one empty part, and "1..2" gives "1", ""
// and "2".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

// Returns true when a message was shown. The final return also treats a DriveKind value outside
// the enum as a problem.
bool ShowDriveProblem(ISetupSystem& system, DriveKind kind) {
    switch (kind) {
        case DriveKind::Fixed:
            return false;
        case DriveKind::Missing:
            system.ShowMessage(kTextNoSuchDrive);
            return true;
        case DriveKind::Network:
            system.ShowMessage(kTextNetworkDrive);
            return true;
        case DriveKind::Other:
            system.ShowMessage(kTextFixedDrivesOnly);
            return true;
    }
    return true;
}

// A file (or anything else that is no directory) where the directory or one of its parents
// would be: creating the directory could only fail.
bool ShowFileInTheWay(ISetupSystem& system, const std::string& directory) {
    const std::string existing = NearestExistingDirectory(directory);
    // An empty result skips this check, and an existing directory means creating the rest can go
    // ahead.
    if (existing.empty() || IsDirectory(existing)) return false;
    system.ShowMessage(Format(kTextNotADirectory, existing));
    return true;
}

void AddIndented(std::vector<std::string>& lines, const char* title,
                 const std::vector<std::string>& items) {
    // The title goes on its own line, then each item with kTextSummaryIndent before it.
    lines.emplace_back(title);
    for (const std::string& item : items) lines.push_back(kTextSummaryIndent + item);
}

}  // namespace

bool IsAddressCharacter(char c) {
    return IsDigit(c) || c == '.';
}

bool IsNameCharacter(char c) {
    // Only lowercase letters count, so "Mail" fails IsNameText while "mail" passes.
    return (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' || c == '.';
}

bool IsAddressText(std::string_view text) {
    // Checking the characters first rejects spaces inside the address, which Keep in
    // IsValidAddress would otherwise drop. An empty text fails, because Split gives it only one
    // part.
    const std::string_view trimmed = TrimWhite(text);
    return std::all_of(trimmed.begin(), trimmed.end(), IsAddressCharacter) &&
           IsValidAddress(trimmed);
}

bool IsNameText(std::string_view text) {
    // Unlike IsAddressText, no trimming is done, so a surrounding space fails the check.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsNameCharacter);
}

bool IsValidAddress(std::string_view text) {
    // Exactly four parts, each a number below 256. "1.2.3" and "1.2.3.4.5" fail, as does "1..2.3"
    // with its empty part.
    const std::string kept = Keep(TrimWhite(text), ".");
    const std::vector<std::string_view> parts = Split(kept, '.');
    if (parts.size() != 4) return false;
    for (const std::string_view part : parts) {
        if (!IsNumberBelow(part, 256)) return false;
    }
    return true;
}

std::vector<std::string> RelayRangesFromConfig(std::string_view value) {
    const std::string kept = Keep(value, "./,");
    std::vector<std::string> ranges;
    for (const std::string_view entry : Split(kept, ',')) {
        const auto slash = entry.find('/');
        if (slash == std::string_view::npos || slash == 0) continue;
        if (IsValidAddress(entry.substr(0, slash)) && IsValidAddress(entry.substr(slash + 1))) {
            ranges.emplace_back(entry);
        }
    }
    return ranges;
}

std::optional<std::string> CheckInstallDirectory(ISetupSystem& system, std::string_view text) {
    // " /opt/qv " becomes "/opt/qv/". An empty text stays empty, and "/" alone is rejected by the
    // size test.
    const std::string directory = WithSlash(std::string(TrimWhite(text)));
    if (directory.size() <= 1 || directory.front() != '/' || HasControlCharacter(directory)) {
        system.ShowMessage(kTextInvalidDirectory);
        return std::nullopt;
    }
    // The drive kind is checked before the path shape, so a network or memory-backed file system
    // is refused even when the path is fine.
    if (ShowDriveProblem(system, system.QueryDriveKind(directory))) return std::nullopt;
    if (ShowFileInTheWay(system, directory)) return std::nullopt;
    return directory;
}

bool CreateInstallDirectory(ISetupSystem& system, const std::string& directory) {
    if (IsDirectory(directory)) return true;
    // Nothing is created without a Yes. create_directories also creates any missing parents.
    if (!system.Ask(Question::CreateDirectory, kTextCreateDirectory)) return false;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (!ec) return true;
    // The failure reason goes to the person running the setup, and the caller gets false.
    system.ShowMessage(SystemError{ec.value(), ec.message()}.Format());
    return false;
}

std::optional<std::string> ValidateInstallDirectory(ISetupSystem& system, std::string_view text) {
    std::optional<std::string> directory = CheckInstallDirectory(system, text);
    // Runs the checks first, then creates the directory, so a rejected path never leads to the
    // create question.
    if (!directory || !CreateInstallDirectory(system, *directory)) return std::nullopt;
    return directory;
}

bool IsValidTimeField(std::string_view text, int limit) {
    const std::string_view trimmed = TrimWhite(text);
    // An empty field is valid, and ScheduleEntry then pads it to "0".
    return trimmed.empty() || IsNumberBelow(trimmed, limit);
}

std::string ScheduleEntry(std::string_view hour, std::string_view minute) {
    // Only a single character is padded: ("7", "5") gives "07:05", and ("", "5") gives "0:05".
    const auto pad = [](std::string_view part) {
        return part.size() < 2 ? "0" + std::string(part) : std::string(part);
    };
    return pad(hour) + ":" + pad(minute);
}

long ScheduleMilliseconds(std::string_view entry) {
    const auto colon = entry.find(':');
    // Non-digits are skipped rather than rejected, and a missing colon means zero minutes.
    const auto number = [](std::string_view digits) {
        long value = 0;
        for (const char c : digits) {
            if (IsDigit(c)) value = value * 10 + (c - '0');
        }
        return value;
    };
    const long hours = number(entry.substr(0, colon));
    const long minutes = colon == std::string_view::npos ? 0 : number(entry.substr(colon + 1));
    // "07:05" gives 7 * 3600000 + 5 * 60000 = 25,500,000 milliseconds after midnight.
    return hours * 3600000L + minutes * 60000L;
}

bool IsUsableTlsFile(std::string_view path, const std::string& directory) {
    const std::string_view trimmed = TrimWhite(path);
    if (HasControlCharacter(trimmed)) return false;
    // The services read a relative path under the configuration directory, so it is found there.
    std::filesystem::path file(trimmed);
    // Example: "certs/a.pem" with directory /opt/qv/ is looked up as /opt/qv/certs/a.pem.
    // is_regular_file follows symbolic links.
    if (file.is_relative()) file = std::filesystem::path(directory) / file;
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

std::optional<TlsChoice> CheckTlsAnswers(ISetupSystem& system, const TlsAnswers& answers,
                                         const std::string& directory) {
    TlsChoice tls;
    tls.source = answers.source;
    // With no TLS, every other field keeps its default.
    if (tls.source == TlsSource::None) return tls;
    tls.implicitPorts = answers.implicitPorts;
    if (tls.source == TlsSource::SelfSigned) {
        tls.hostName = TrimWhite(answers.hostName);
        if (tls.hostName.empty()) tls.hostName = LocalCanonicalHostName();
        // Plain concatenation relies on directory ending in "/", as CheckInstallDirectory ensures:
        // /opt/qv/ gives /opt/qv/tls/server.crt.
        tls.certificateFile = directory + "tls/server.crt";
        tls.keyFile = directory + "tls/server.key";
        return tls;
    }
    tls.certificateFile = TrimWhite(answers.certificateFile);
    tls.keyFile = TrimWhite(answers.keyFile);
    if (tls.certificateFile.empty() || tls.keyFile.empty()) {
        system.ShowMessage(kTextBatchTlsIncomplete);
        return std::nullopt;
    }
    for (const auto& [key, path] :
         {std::pair{"TlsCertificate", tls.certificateFile}, std::pair{"TlsKey", tls.keyFile}}) {
        // Only the first unusable file is reported, named by the answer-file key it came from.
        if (IsUsableTlsFile(path, directory)) continue;
        system.ShowMessage(Format(kTextBatchTlsFileMissing, key, path));
        return std::nullopt;
    }
    return tls;
}

namespace {

void AddTlsSummary(std::vector<std::string>& lines, const TlsChoice& tls) {
    if (tls.source == TlsSource::None) return;
    // The self-signed case adds its host line before the two file lines. The file lines themselves
    // are shown for both sources.
    if (tls.source == TlsSource::SelfSigned)
        lines.push_back(Format(kTextSummaryTlsSelfSigned, tls.hostName));
    lines.push_back(kTextSummaryTlsCertificate + tls.certificateFile);
    lines.push_back(kTextSummaryTlsKey + tls.keyFile);
    if (tls.implicitPorts) lines.emplace_back(kTextSummaryTlsPorts);
}

}  // namespace

std::vector<std::string> BuildSummary(const InstallChoices& choices) {
    std::vector<std::string> lines;
    lines.push_back(kTextSummaryDirectory + choices.directory);
    lines.push_back(kTextSummaryListen + choices.listenAddress);
    // Empty relay or domain lists leave out their whole section, title included. The times section
    // is added whenever atSpecificTimes is set, even with no times.
    if (!choices.relayRanges.empty()) AddIndented(lines, kTextSummaryRelay, choices.relayRanges);
    if (!choices.domains.empty()) AddIndented(lines, kTextSummaryDomains, choices.domains);
    lines.push_back(choices.viaRelay ? kTextSummaryRelayHost + choices.relayHost
                                     : std::string(kTextSummaryDirect));
    if (choices.atSpecificTimes) {
        AddIndented(lines, kTextSummaryTimes, choices.times);
    } else {
        lines.emplace_back(kTextSummaryImmediately);
    }
    AddTlsSummary(lines, choices.tls);
    return lines;
}

std::vector<std::string> SendleSummary(const InstallChoices& choices, bool hasSendleConfig) {
    std::vector<std::string> lines;
    // The sendle line appears only when no configuration exists. The DKIM line appears whenever a
    // selector is set.
    if (!hasSendleConfig) lines.emplace_back(kTextSummarySendle);
    if (!choices.dkimSelector.empty()) {
        lines.push_back(Format(kTextSummaryDkim, choices.dkimSelector, choices.dkimDomain));
    }
    return lines;
}

bool IsUsableAccountName(std::string_view name) {
    // Rules out ".", ".." and hidden names, and any name containing "/".
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

}  // namespace qv::setup
