// The batch mode: reading the answer file, checking it like the wizard's pages, installing.
#include "BatchMode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>

#include "Installation.h"
#include "LinuxSetupSystem.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SetupTexts.h"
#include "Validation.h"
#include "accounts/AddressText.h"
#include "config/ConfigFile.h"
#include "net/LocalHostName.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::setup {

namespace {

constexpr int kMaxPort = 65535;
constexpr std::string_view kPasswordPrefix = "Password.";
// The keys the answer file may contain; any "Password." key is accepted too, and CheckKeys rejects
// every other key.
constexpr std::array<std::string_view, 18> kKeys{
    "Directory", "Interface",     "AllowRelay",  "Domains",  "Accounts",     "Relay",
    "SendAt",    "DeleteMail",    "Reboot",      "SmtpPort", "Pop3Port",     "TlsCertificate",
    "TlsKey",    "TlsSelfSigned", "TlsHostName", "TlsPorts", "DkimSelector", "DkimDomain"};

// Answers to the questions the batch run may meet, from the file where it says so.
class CBatchSetupSystem : public CLinuxSetupSystem {
  public:
    void ShowMessage(const std::string& text) override { std::cout << text << std::endl; }
    // Questions without a recorded answer get yes; the question is echoed with the answer given,
    // so the log shows what was decided.
    bool Ask(Question question, const std::string& text) override {
        const bool yes = answers_.count(question) != 0 ? answers_[question] : true;
        std::cout << text << (yes ? kTextBatchAnswerYes : kTextBatchAnswerNo) << std::endl;
        return yes;
    }
    void ShowStatus(const std::string& text) override { std::cout << text << std::endl; }
    void HideStatus() override {}

    void SetAnswer(Question question, bool yes) { answers_[question] = yes; }

  private:
    std::map<Question, bool> answers_;
};

// The default "no" makes a missing key false; case is ignored, and only "yes", "1" and "true"
// count as yes.
bool IsYes(const CConfigFile& answers, const std::string& key) {
    const std::string value = ToLowerAscii(answers.GetString(key, "no"));
    return value == "yes" || value == "1" || value == "true";
}

// The trimmed, non-empty pieces of a list value, each once, in order.
std::vector<std::string> ListValue(const CConfigFile& answers, const std::string& key) {
    std::vector<std::string> pieces;
    answers.GetList(key, pieces);
    std::vector<std::string> items;
    for (const std::string& piece : pieces) {
        std::string item(TrimWhite(piece));
        // Duplicates are dropped by exact text, keeping the first position: "a, b, a" gives "a",
        // "b".
        if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
    }
    return items;
}

// A misspelt key would otherwise leave its default in place without a word.
bool CheckKeys(ISetupSystem& system, const CConfigFile& answers) {
    // Stops at the first unknown key and names only that one.
    for (const std::string& key : answers.Keys()) {
        const bool known = key.starts_with(kPasswordPrefix) ||
                           std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
        if (known) continue;
        system.ShowMessage(Format(kTextBatchUnknownKey, key));
        return false;
    }
    return true;
}

// The whole value must be the number: "25abc" is not port 25.
bool ReadPort(ISetupSystem& system, const CConfigFile& answers, const char* key, int& port) {
    // An absent key leaves the caller's default port in place. The trimmed text must parse
    // completely in 1..65535: " 110 " gives 110, while "0", "+25", "25abc" and an overflowing
    // value are all rejected.
    if (!answers.Has(key)) return true;
    const std::string value = answers.GetString(key);
    const std::string_view text = TrimWhite(value);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool whole = error == std::errc() && end == text.data() + text.size();
    if (whole && number >= 1 && number <= kMaxPort) {
        port = number;
        return true;
    }
    system.ShowMessage(Format(kTextBatchBadPort, key));
    return false;
}

bool ReadInterface(ISetupSystem& system, const CConfigFile& answers, const ConfigSnapshot& snapshot,
                   InstallChoices& choices) {
    // The answer file wins over the existing configuration; empty text or the all-addresses text
    // selects index 0, and any other text must be an address and selects index 1.
    std::string address(TrimWhite(answers.Has("Interface") ? answers.GetString("Interface")
                                                           : snapshot.ListenAddress()));
    if (address.empty() || address == kTextAllAddresses) {
        choices.listenIndex = 0;
        choices.listenAddress = kTextAllAddresses;
        return true;
    }
    if (!IsAddressText(address)) {
        system.ShowMessage(kTextInvalidAddress);
        return false;
    }
    choices.listenIndex = 1;
    choices.listenAddress = address;
    return true;
}

bool ReadRelayRanges(ISetupSystem& system, const CConfigFile& answers,
                     const ConfigSnapshot& snapshot, InstallChoices& choices) {
    // Without AllowRelay the configured ranges are kept; with it, only the ranges given are used.
    if (!answers.Has("AllowRelay")) {
        choices.relayRanges = RelayRangesFromConfig(snapshot.RelayRanges());
    }
    for (const std::string& range : ListValue(answers, "AllowRelay")) {
        const auto slash = range.find('/');
        if (slash == std::string::npos || !IsAddressText(range.substr(0, slash)) ||
            !IsAddressText(range.substr(slash + 1))) {
            system.ShowMessage(Format(kTextBatchBadRange, range));
            return false;
        }
        choices.relayRanges.push_back(std::string(TrimWhite(range.substr(0, slash))) + "/" +
                                      std::string(TrimWhite(range.substr(slash + 1))));
    }
    if (!choices.relayRanges.empty()) return true;
    // An empty list asks whether to add the local range; CBatchSetupSystem answers yes because
    // RunBatch records no answer for this question, and a no fails the run.
    if (!system.Ask(Question::InsertLocalRelay, kTextInsertLocalRelay)) return false;
    choices.relayRanges.emplace_back(kTextLocalRelayRange);
    return true;
}

bool ReadDomains(ISetupSystem& system, const CConfigFile& answers, const ConfigSnapshot& snapshot,
                 InstallChoices& choices) {
    // Absent Domains keeps the existing list unchecked; an empty value gives no domains. Names are
    // lower-cased before the check, but the message shows the item as written.
    if (!answers.Has("Domains")) {
        choices.domains = snapshot.DomainList();
        return true;
    }
    for (const std::string& item : ListValue(answers, "Domains")) {
        const std::string domain = ToLowerAscii(item);
        if (!IsNameText(domain)) {
            system.ShowMessage(Format(kTextBatchBadDomain, item));
            return false;
        }
        choices.domains.push_back(domain);
    }
    return true;
}

// An exact name match gives that account's current password; an unknown name gives an empty one.
std::string ExistingPassword(const ConfigSnapshot& snapshot, const std::string& name) {
    for (const Account& account : snapshot.accounts) {
        if (account.name == name) return account.password;
    }
    return "";
}

// "Password.NAME" names the account in any letter case, as account names are lower case.
bool ReadPasswords(ISetupSystem& system, const CConfigFile& answers, InstallChoices& choices) {
    // This must run after choices.accounts is filled. The name is lower-cased, so "Password.Admin"
    // and "Password.admin" name the same account and count as given twice; the value is used
    // untrimmed.
    std::vector<std::string> given;
    for (const std::string& key : answers.Keys()) {
        if (!key.starts_with(kPasswordPrefix)) continue;
        const std::string name = ToLowerAscii(key.substr(kPasswordPrefix.size()));
        const auto account =
            std::find_if(choices.accounts.begin(), choices.accounts.end(),
                         [&](const Account& candidate) { return candidate.name == name; });
        if (account == choices.accounts.end()) {
            system.ShowMessage(Format(kTextBatchNoSuchAccount, key));
            return false;
        }
        if (std::find(given.begin(), given.end(), name) != given.end()) {
            system.ShowMessage(Format(kTextBatchPasswordTwice, key));
            return false;
        }
        given.push_back(name);
        account->password = answers.GetString(key);
    }
    return true;
}

bool ReadAccounts(ISetupSystem& system, const CConfigFile& answers, const ConfigSnapshot& snapshot,
                  InstallChoices& choices) {
    std::vector<std::string> names;
    // A given Accounts list replaces the existing accounts instead of adding to them.
    if (answers.Has("Accounts")) {
        for (const std::string& item : ListValue(answers, "Accounts")) {
            names.push_back(ToLowerAscii(item));
        }
    } else {
        for (const Account& account : snapshot.accounts) names.push_back(account.name);
    }
    // The admin account is always present, whether or not it was listed.
    if (std::find(names.begin(), names.end(), kAdminAccount) == names.end()) {
        names.emplace_back(kAdminAccount);
    }
    for (const std::string& name : names) {
        if (!IsNameText(name) || !IsUsableAccountName(name)) {
            system.ShowMessage(Format(kTextBatchBadAccount, name));
            return false;
        }
        // Each account keeps its existing password unless a Password key sets a new one.
        choices.accounts.push_back({name, ExistingPassword(snapshot, name)});
    }
    return ReadPasswords(system, answers, choices);
}

bool ReadTimes(ISetupSystem& system, const CConfigFile& answers, InstallChoices& choices) {
    for (const std::string& time : ListValue(answers, "SendAt")) {
        const auto colon = time.find(':');
        // "7:30" splits into "7" and "30"; with no colon the whole text is the hour and the minute
        // is empty.
        const std::string hour(TrimWhite(time.substr(0, colon)));
        const std::string minute(colon == std::string::npos ? ""
                                                            : TrimWhite(time.substr(colon + 1)));
        if (!IsValidTimeField(hour, 24)) {
            system.ShowMessage(kTextHourRange);
            return false;
        }
        if (!IsValidTimeField(minute, 60)) {
            system.ShowMessage(kTextMinuteRange);
            return false;
        }
        const std::string entry = ScheduleEntry(hour, minute);
        // An entry whose hour is empty is checked but not kept, and repeated times are stored
        // once.
        if (!hour.empty() &&
            std::find(choices.times.begin(), choices.times.end(), entry) == choices.times.end()) {
            choices.times.push_back(entry);
        }
    }
    // No usable time means no fixed times.
    choices.atSpecificTimes = !choices.times.empty();
    // Writing the cron file does not need cron to run now: it reads the file when it starts.
    choices.schedulingEnabled = true;
    return true;
}

// DKIM is asked for with a selector; the domain defaults to the first served domain.
bool ReadDkim(ISetupSystem& system, const CConfigFile& answers, InstallChoices& choices) {
    // Both values are trimmed; a domain without a selector is an error rather than being ignored.
    const std::string selector(TrimWhite(answers.GetString("DkimSelector")));
    const std::string domain = ToLowerAscii(TrimWhite(answers.GetString("DkimDomain")));
    if (selector.empty()) {
        if (domain.empty()) return true;
        system.ShowMessage(kTextBatchDkimNoSelector);
        return false;
    }
    if (!IsNameText(selector)) {
        system.ShowMessage(Format(kTextBatchBadSelector, selector));
        return false;
    }
    if (!domain.empty() && !IsNameText(domain)) {
        system.ShowMessage(Format(kTextBatchBadDkimDomain, domain));
        return false;
    }
    if (domain.empty() && choices.domains.empty()) {
        system.ShowMessage(kTextBatchDkimNoDomain);
        return false;
    }
    choices.dkimSelector = selector;
    // The default is the first served domain, so ReadDomains must run before this.
    choices.dkimDomain = domain.empty() ? choices.domains.front() : domain;
    return true;
}

std::string JoinSteps(const std::vector<std::string>& steps) {
    std::string joined;
    // Steps are separated by ", ", as in "copy, service".
    for (const std::string& step : steps) joined += (joined.empty() ? "" : ", ") + step;
    return joined;
}

// TlsCertificate and TlsKey name files the host has; TlsSelfSigned asks for a new pair for
// TlsHostName (default: this machine's name) under "tls/" of the installation directory;
// TlsPorts adds the listeners on 465 and 995. Neither files nor TlsSelfSigned: no TLS.
bool ReadTls(ISetupSystem& system, const CConfigFile& answers, InstallChoices& choices) {
    TlsAnswers tls;
    tls.certificateFile = answers.GetString("TlsCertificate");
    tls.keyFile = answers.GetString("TlsKey");
    tls.hostName = answers.GetString("TlsHostName");
    tls.implicitPorts = IsYes(answers, "TlsPorts");
    // TlsSelfSigned wins over any named files; with neither, the source keeps its default.
    // CheckTlsAnswers does the remaining checks against the installation directory, which must
    // already be set in choices.
    if (IsYes(answers, "TlsSelfSigned")) {
        tls.source = TlsSource::SelfSigned;
    } else if (!TrimWhite(tls.certificateFile).empty() || !TrimWhite(tls.keyFile).empty()) {
        tls.source = TlsSource::Existing;
    }
    std::optional<TlsChoice> checked = CheckTlsAnswers(system, tls, choices.directory);
    if (!checked) return false;
    choices.tls = std::move(*checked);
    return true;
}

}  // namespace

std::optional<InstallChoices> ChoicesFromAnswers(ISetupSystem& system, const CConfigFile& answers,
                                                 const std::string& directory,
                                                 const ConfigSnapshot& snapshot) {
    InstallChoices choices;
    // The directory is set first because ReadTls uses it.
    choices.directory = directory;
    // The order matters: accounts before their passwords, domains before DKIM. The first reader
    // that fails stops the chain, having shown its own message.
    if (!ReadInterface(system, answers, snapshot, choices) ||
        !ReadRelayRanges(system, answers, snapshot, choices) ||
        !ReadDomains(system, answers, snapshot, choices) ||
        !ReadAccounts(system, answers, snapshot, choices) || !ReadTimes(system, answers, choices) ||
        !ReadPort(system, answers, "SmtpPort", choices.smtpPort) ||
        !ReadPort(system, answers, "Pop3Port", choices.pop3Port) ||
        !ReadTls(system, answers, choices) || !ReadDkim(system, answers, choices)) {
        return std::nullopt;
    }
    // A non-empty trimmed Relay value means mail goes out through that host.
    choices.relayHost = std::string(TrimWhite(answers.GetString("Relay")));
    choices.viaRelay = !choices.relayHost.empty();
    return choices;
}

int RunBatchWith(ISetupSystem& system, const CConfigFile& answers, const std::string& existingDir) {
    // The administrator check and the key check come before the directory is even looked at.
    if (!system.IsAdministrator()) {
        system.ShowMessage(kTextNeedsAdministrator);
        return 1;
    }
    if (!CheckKeys(system, answers)) return 1;
    const std::string directoryText = answers.GetString("Directory");
    if (TrimWhite(directoryText).empty()) {
        system.ShowMessage(kTextBatchNoDirectory);
        return 1;
    }
    // Every answer is checked before anything is written, the new directory included.
    const std::optional<std::string> directory = CheckInstallDirectory(system, directoryText);
    if (!directory) return 1;
    const std::string sourceDir = SourceDirectory();
    const ConfigSnapshot snapshot = ReadExistingConfig(*directory, sourceDir);
    std::optional<InstallChoices> choices =
        ChoicesFromAnswers(system, answers, *directory, snapshot);
    if (!choices || !CreateInstallDirectory(system, *directory)) return 1;
    // A new installation is one with no existing configuration directory, or one at a different
    // path.
    choices->newInstallation = existingDir.empty() || !SamePath(existingDir, *directory);
    const InstallReport report = RunInstallation(system, *choices, snapshot, sourceDir);
    if (report.result == InstallResult::Done) return 0;
    const std::string steps = JoinSteps(report.failedSteps);
    // Both an aborted and an incomplete run name the failed steps and exit with 1.
    system.ShowMessage(Format(
        report.result == InstallResult::Aborted ? kTextBatchAborted : kTextBatchIncomplete, steps));
    return 1;
}

int RunBatch(const std::string& answerFile) {
    CBatchSetupSystem system;
    CConfigFile answers;
    // An unreadable answer file ends the run before any check or question.
    if (!answers.Load(answerFile)) {
        system.ShowMessage(Format(kTextBatchUnreadable, answerFile));
        return 1;
    }
    // Only these two questions take their answers from the file, and both default to no.
    system.SetAnswer(Question::DeleteAccountWithMail, IsYes(answers, "DeleteMail"));
    system.SetAnswer(Question::Reboot, IsYes(answers, "Reboot"));
    // ConfigDirectory gives the existing installation's directory, which decides newInstallation.
    return RunBatchWith(system, answers, ConfigDirectory());
}

}  // namespace qv::setup
