// The list files "domains", "aliases" and "blocklist".
#include "AddressLists.h"

namespace qv {

bool DomainTable::IsLocalDomain(std::string_view) const {
    return false;
}
const std::string* AliasTable::Find(std::string_view) const {
    return nullptr;
}
// The member templates are defined in this .cpp file rather than in the header.
template <class Table>
bool CListFile<Table>::Load(const std::string&, const std::string&) {
    return false;
}
template <class Table>
bool CListFile<Table>::LoadFile(const std::string&) {
    return false;
}
template <class Table>
bool CListFile<Table>::Reload() {
    return false;
}
// These explicit instantiations are needed because the template bodies live here. Each table type
// used by a list class must appear, or callers would fail to link.
template class CListFile<DomainTable>;
template class CListFile<AliasTable>;
template class CListFile<BlockTable>;
bool CDomainList::IsLocalDomain(std::string_view) const {
    return false;
}
void CDomainList::Parse(std::string_view, DomainTable&) const {}
bool CAliasList::Lookup(std::string_view, std::string*) const {
    return false;
}
void CAliasList::Parse(std::string_view, AliasTable&) const {}
bool CBlockList::IsBlockedSender(std::string_view) const {
    return false;
}
bool CBlockList::IsBlockedHost(std::string_view) const {
    return false;
}
void CBlockList::Parse(std::string_view, BlockTable&) const {}

}  // namespace qv
