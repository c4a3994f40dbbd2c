// Reading an existing installation: configuration snapshot, mail directories, accounts.
#include "ExistingConfig.h"

#include <algorithm>
#include <filesystem>

#include "SetupFiles.h"
#include "accounts/AddressText.h"
#include "accounts/Scramble.h"
#include "text/TextCase.h"

namespace qv::setup {

namespace fs = std::filesystem;

namespace {

std::string LookupHollin(const ConfigSnapshot& snapshot, std::string_view key) {
    // A key missing from the effective hollin.cfg is looked up in the source directory's copy, and
    // a key missing from both gives "".
    if (auto value = snapshot.hollin.Find(key)) return *value;
    return snapshot.hollinFallback.Find(key).value_or("");
}

// The effective file: the directory's own when it exists, else the source directory's.
void LoadEffective(CConfigLines& lines, const std::string& directory,
                   const std::string& sourceDirectory, const std::string& name) {
    // The source directory's copy is read only when Load fails on the directory's own file.
    if (!lines.Load(directory + name)) lines.Load(sourceDirectory + name);
}

std::string DirectoryValue(const CConfigLines& lines, std::string_view key) {
    // A key missing from the file gives an empty value, which the snapshot keeps empty.
    return WithSlash(lines.Find(key).value_or(""));
}

// The password as the setup stored it: plain, or qcrypt when the config file says so.
std::string ReadPassword(const std::string& accountDir, const std::string& name) {
    // Only the first line is read, and it is trimmed, because the file is written with a CR LF
    // ending.
    std::string line(TrimWhite(ReadFirstLine(accountDir + "/password")));
    const std::string config = ToLowerAscii(ReadFirstLine(accountDir + "/config"));
    // The marker may appear anywhere on the config line and in any case. The lower-case name is
    // the unscrambling key, matching what WriteAccount scrambles with.
    if (config.find("qcrypt") != std::string::npos) return UnscramblePassword(name, line);
    return line;
}

// Account directories in name order; like the services, names that begin with "." and
// plain files are not accounts.
std::vector<Account> ReadAccounts(const std::string& spoolDir) {
    std::vector<Account> accounts;
    std::error_code ec;
    // The error_code form makes a missing or unreadable spool directory give no accounts instead
    // of throwing.
    for (const auto& entry : fs::directory_iterator(spoolDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' || !entry.is_directory(ec)) continue;
        const std::string lower = ToLowerAscii(name);
        // Names are stored in lower case, so the password is unscrambled with the same name it is
        // stored under.
        accounts.push_back({lower, ReadPassword(entry.path().string(), lower)});
    }
    // Sorting is needed because directory_iterator returns entries in no particular order.
    std::sort(accounts.begin(), accounts.end(),
              [](const Account& a, const Account& b) { return a.name < b.name; });
    return accounts;
}

}  // namespace

std::string ConfigSnapshot::ListenAddress() const {
    return LookupHollin(*this, "Interface");
}

std::string ConfigSnapshot::RelayRanges() const {
    return LookupHollin(*this, "AllowRelay");
}

std::vector<std::string> ConfigSnapshot::DomainList() const {
    std::vector<std::string> list;
    for (const std::string& line : domains.Lines()) {
        // Only a "#" in the first column marks a comment; a line that begins with a blank is kept.
        if (!line.empty() && line.front() != '#') list.push_back(line);
    }
    return list;
}

ConfigSnapshot ReadExistingConfig(const std::string& directory,
                                  const std::string& sourceDirectory) {
    ConfigSnapshot snapshot;
    snapshot.pellar.Load(directory + "pellar.cfg");
    snapshot.sortwell.Load(directory + "sortwell.cfg");
    snapshot.logmere.Load(directory + "logmere.cfg");
    snapshot.resolv.Load(directory + "resolv.conf");
    LoadEffective(snapshot.hollin, directory, sourceDirectory, "hollin.cfg");
    // This is loaded separately even when LoadEffective fell back to it, so ListenAddress and
    // RelayRanges can fill keys that the directory's own file lacks.
    snapshot.hollinFallback.Load(sourceDirectory + "hollin.cfg");
    LoadEffective(snapshot.domains, directory, sourceDirectory, "domains");

    const std::string spool = snapshot.pellar.Find("SpoolDir").value_or("");
    // A missing or empty SpoolDir falls back to the installation's "spool": "/opt/qv/" gives
    // "/opt/qv/spool/".
    snapshot.spoolDir = WithSlash(spool.empty() ? directory + "spool" : spool);
    snapshot.queueDir = DirectoryValue(snapshot.sortwell, "QueueDir");
    snapshot.outgoingDir = DirectoryValue(snapshot.sortwell, "OutgoingDir");
    snapshot.errorDir = DirectoryValue(snapshot.sortwell, "ErrorDir");
    // The accounts are read only after spoolDir is settled, because they live there.
    snapshot.accounts = ReadAccounts(snapshot.spoolDir);
    std::error_code ec;
    // An error while testing counts as no sendle.cfg.
    snapshot.hasSendleConfig = std::filesystem::exists(directory + "sendle.cfg", ec);
    return snapshot;
}

std::string SourceDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the current directory "./" is used instead.
    return ec ? std::string("./") : WithSlash(self.parent_path().string());
}

}  // namespace qv::setup
