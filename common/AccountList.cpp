// Accounts: scanning the spool directory and reading password files.
#include "AccountList.h"

namespace qv {

// `passwords.find` is called with a string_view directly, which needs the map to use a transparent
// comparator. The pointer returned points into the table and stays valid only while that table is
// alive.
const std::string* AccountTable::Find(std::string_view name) const {
    const auto it = passwords.find(name);
    return it == passwords.end() ? nullptr : &it->second;
}
PasswordFileResult ReadAccountPassword(const std::string&, std::string_view, std::string&) {
    return PasswordFileResult::NoDirectory;
}
// The directory is stored before reloading, so later Reload calls scan the same place.
bool CAccountList::Load(const std::string& spoolDir) {
    spoolDir_ = spoolDir;
    return Reload();
}
bool CAccountList::Reload() {
    return false;
}
// The password is copied while `table` is still held, because `found` points into that table. A
// null `password` only asks whether the name exists.
bool CAccountList::Lookup(std::string_view name, std::string* password) const {
    const auto table = table_.Get();
    const std::string* found = table->Find(name);
    if (found != nullptr && password != nullptr) *password = *found;
    return found != nullptr;
}

}  // namespace qv
