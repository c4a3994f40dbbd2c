// Accounts: scanning the spool directory and reading an account's password file.
#include "accounts/AccountList.h"

#include <memory>

#include "accounts/AddressText.h"
#include "accounts/Scramble.h"
#include "config/ConfigFile.h"
#include "store/Directory.h"
#include "store/LockedFile.h"
#include "text/TextCase.h"

namespace qv {
namespace {

// These are the file names inside each account directory and the config key that says how the
// password is stored.
constexpr const char* kPasswordFile = "password";
constexpr const char* kAccountConfig = "config";
constexpr const char* kPasswordKey = "Password";
// Only this exact, lower-case word selects the scrambled form.
constexpr const char* kScrambled = "qcrypt";

// An account name is one path component below the spool directory, never a way out of it.
bool IsSafeAccountName(const std::string& name) {
    // The three-character view keeps the NUL in the set. Refuses "", "..", ".hidden", "a/b" and
    // "a\\b"; accepts "alice".
    return !name.empty() && name.front() != '.' &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

// An unsafe name yields an empty string before any file system access. The exact path is tried
// first; only when it is not a directory is the spool directory scanned, so "alice" can find
// "Alice". The first match in readdir order wins.
std::string AccountDirectory(const std::string& spoolDir, const std::string& account) {
    if (!IsSafeAccountName(account)) return {};
    std::string exact = JoinPath(spoolDir, account);
    if (IsDirectory(exact)) return exact;
    const DirHandle dir = OpenDirectory(spoolDir);
    // If the spool directory cannot be opened, the exact path is still returned, even though it
    // may not exist.
    if (!dir) return exact;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Entries starting with a dot are skipped, so "." and ".." never match. d_name is never
        // empty, so front() is valid.
        if (name.front() == '.' || !EqualsNoCase(name, account)) continue;
        std::string candidate = JoinPath(spoolDir, name);
        if (IsDirectory(candidate)) return candidate;
    }
    return exact;
}

const std::string* AccountTable::Find(std::string_view name) const {
    const auto it = passwords.find(name);
    return it == passwords.end() ? nullptr : &it->second;
}

// A missing directory, an unreadable password file and an empty one give distinct results.
// `password` is written only on the Ok path.
PasswordFileResult ReadAccountPassword(const std::string& accountDir, std::string_view account,
                                       std::string& password) {
    if (!IsDirectory(accountDir)) return PasswordFileResult::NoDirectory;
    std::string text;
    // Readers share the file: the POP3 login and the services' account scans meet here.
    if (!ReadLockedFile(JoinPath(accountDir, kPasswordFile), ShareMode::Shared, text, nullptr)) {
        return PasswordFileResult::NoPasswordFile;
    }
    if (text.empty()) return PasswordFileResult::NoPassword;
    // Only the first line counts; everything after the first LF is ignored. TrimWhite then removes
    // white space around it.
    const std::string_view firstLine = std::string_view(text).substr(0, text.find('\n'));
    password = std::string(TrimWhite(firstLine));
    CConfigFile config;
    // The result of Load is not checked. Only the key's value decides whether to unscramble.
    config.Load(JoinPath(accountDir, kAccountConfig));
    if (config.GetString(kPasswordKey) == kScrambled) {
        // The account name is the key, so the same stored text yields different passwords for
        // different accounts. Reload passes the lower-cased name.
        password = UnscramblePassword(account, password);
    }
    return PasswordFileResult::Ok;
}

bool CAccountList::Load(const std::string& spoolDir) {
    spoolDir_ = spoolDir;
    return Reload();
}

// A complete new table is built and filled before the single Set publishes it, so lookups never
// work on a table that is still being filled.
bool CAccountList::Reload() {
    auto table = std::make_shared<AccountTable>();
    const DirHandle dir = OpenDirectory(spoolDir_);
    // An unreadable spool directory still publishes the empty table, dropping all earlier
    // accounts, and reports false.
    if (!dir) {
        table_.Set(std::move(table));
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.starts_with('.')) continue;
        const std::string accountDir = JoinPath(spoolDir_, name);
        // Plain directories pass on d_type alone. DT_UNKNOWN, where the file system does not fill
        // d_type, and DT_LNK, a link that may point to a directory, also pass; the IsDirectory
        // check in ReadAccountPassword decides for them.
        if (entry->d_type != DT_DIR && !(entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)) {
            continue;
        }
        // Keys are stored in lower case while the path keeps the directory's own spelling. Two
        // directories differing only in case map to one key, and the one read later overwrites the
        // earlier.
        const std::string account = ToLowerAscii(name);
        std::string password;
        // An account whose password cannot be read is left out of the table, so Lookup reports it
        // as unknown.
        if (ReadAccountPassword(accountDir, account, password) == PasswordFileResult::Ok) {
            table->passwords[account] = std::move(password);
        }
    }
    table_.Set(std::move(table));
    return true;
}

// The match is exact, so a name must already be lower case to find an account stored by Reload.
bool CAccountList::Lookup(std::string_view name, std::string* password) const {
    const auto table = table_.Get();
    const std::string* found = table->Find(name);
    if (found != nullptr && password != nullptr) *password = *found;
    return found != nullptr;
}

}  // namespace qv
