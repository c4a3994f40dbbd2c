// The list files "domains", "aliases" and "blocklist": reading them by full path into a new
// table and publishing it whole.
#include "accounts/AddressLists.h"

#include "accounts/AddressText.h"
#include "config/ConfigFile.h"
#include "store/LockedFile.h"
#include "text/TextCase.h"

namespace qv {
namespace {

// Calls `visit` with each line of the text, without its LF or CR LF; a last line without a
// line end counts too.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        visit(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool Contains(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& entry : list) {
        if (entry == text) return true;
    }
    return false;
}

}  // namespace

bool DomainTable::IsLocalDomain(std::string_view domain) const {
    return domain.empty() || Contains(entries, domain);
}

const std::string* AliasTable::Find(std::string_view key) const {
    const auto it = targets.find(key);
    return it == targets.end() ? nullptr : &it->second;
}

template <class Table>
bool CListFile<Table>::Load(const std::string& fileName, const std::string& envVar) {
    const std::string directory = ConfigDirectory(envVar.c_str());
    return LoadFile(directory.empty() ? std::string() : JoinPath(directory, fileName));
}

template <class Table>
bool CListFile<Table>::LoadFile(const std::string& path) {
    path_ = path;
    return Reload();
}

template <class Table>
bool CListFile<Table>::Reload() {
    auto table = std::make_shared<Table>();
    std::string text;
    // Readers share the file (several services reload it); a writer holds it alone.
    const bool read = !path_.empty() && ReadLockedFile(path_, ShareMode::Shared, text, nullptr);
    if (read) Parse(text, *table);
    table_.Set(std::move(table));
    return read;
}

template class CListFile<DomainTable>;
template class CListFile<AliasTable>;
template class CListFile<BlockTable>;

bool CDomainList::IsLocalDomain(std::string_view domain) const {
    return Snapshot()->IsLocalDomain(domain);
}

void CDomainList::Parse(std::string_view text, DomainTable& table) const {
    ForEachLine(text, [&](std::string_view line) {
        if (!line.starts_with('#')) table.entries.emplace_back(line);
    });
}

bool CAliasList::Lookup(std::string_view key, std::string* account) const {
    const auto table = Snapshot();
    const std::string* found = table->Find(key);
    if (found != nullptr && account != nullptr) *account = *found;
    return found != nullptr;
}

void CAliasList::Parse(std::string_view text, AliasTable& table) const {
    const auto accounts = accounts_.Snapshot();
    ForEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (line.starts_with('#') || colon == std::string_view::npos) return;
        const std::string key = ToLowerAscii(TrimWhite(line.substr(0, colon)));
        std::string target = ToLowerAscii(TrimWhite(line.substr(colon + 1)));
        // One step through an alias of an earlier line; chains are written target-first.
        if (const std::string* through = table.Find(target)) target = *through;
        if (accounts->Find(target) != nullptr) table.targets[key] = std::move(target);
    });
}

bool CBlockList::IsBlockedSender(std::string_view address) const {
    return Contains(Snapshot()->senders, address);
}

bool CBlockList::IsBlockedHost(std::string_view host) const {
    return Contains(Snapshot()->hosts, host);
}

void CBlockList::Parse(std::string_view text, BlockTable& table) const {
    ForEachLine(text, [&](std::string_view line) {
        if (line.starts_with('#')) return;
        auto& list = line.find('@') != std::string_view::npos ? table.senders : table.hosts;
        list.emplace_back(line);
    });
}

}  // namespace qv
