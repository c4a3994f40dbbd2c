// CMailAddress: judging an address against the account, domain and alias lists.
#include "MailAddress.h"

namespace qv {

CAddressLists CAddressLists::Of(const CAccountList& accounts, const CDomainList& domains,
                                const CAliasList& aliases) {
    return {accounts.Snapshot(), domains.Snapshot(), aliases.Snapshot()};
}
CMailAddress::CMailAddress(std::string_view text, CAddressLists lists) : lists_(std::move(lists)) {
    (void)text;
}
bool CMailAddress::IsLocalDomain() const {
    return false;
}
bool CMailAddress::IsValidRecipient() const {
    return false;
}
std::string CMailAddress::ResolveAlias() const {
    return local_;
}

}  // namespace qv
