// Accounts: the directories under the spool directory with their "password" and "config"
// files, and the list of account names with clear-text passwords.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "accounts/ListSnapshot.h"

namespace qv {

// Account name (lower case) -> clear-text password. Immutable once published.
struct AccountTable {
    std::map<std::string, std::string, std::less<>> passwords;
    // The password of an account, or nullptr (exact, case-sensitive lookup).
    const std::string* Find(std::string_view name) const;
};

enum class PasswordFileResult {
    Ok,
    NoDirectory,     // the account directory is missing or cannot be entered
    NoPasswordFile,  // "password" cannot be opened (missing, locked, unreadable)
    NoPassword,      // "password" has no first line
};

// Reads an account's stored password: the first line of "<accountDir>/password", trimmed,
// unscrambled with `account` as key when "<accountDir>/config" has Password exactly "qcrypt".
// Shared by the account scan and the POP3 login.
PasswordFileResult ReadAccountPassword(const std::string& accountDir, std::string_view account,
                                       std::string& password);

// The directory of an account below the spool directory: the exact name when it exists, else
// a directory whose name matches without regard to letter case (account names are lower case,
// directories may carry capitals); the exact path when none exists; empty for a name that is
// not one safe path component ("/", "\\" or a leading ".").
std::string AccountDirectory(const std::string& spoolDir, const std::string& account);

// The service's account list. Load/Reload scan the spool directory into a new table and
// publish it; lookups from other threads go to the table current at that moment.
class CAccountList {
  public:
    // Remembers the spool directory and scans it. False if the directory cannot be read
    // (the list is then empty).
    bool Load(const std::string& spoolDir);
    bool Reload();

    // Found flag and, if wanted, the password.
    bool Lookup(std::string_view name, std::string* password = nullptr) const;

    std::shared_ptr<const AccountTable> Snapshot() const { return table_.Get(); }

  private:
    std::string spoolDir_;
    CListSnapshot<AccountTable> table_;
};

}  // namespace qv
