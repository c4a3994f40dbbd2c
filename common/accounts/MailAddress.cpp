// CMailAddress: judging an address against the account, domain and alias lists.
#include "accounts/MailAddress.h"

#include "accounts/AddressText.h"
#include "text/TextCase.h"

namespace qv {

CAddressLists CAddressLists::Of(const CAccountList& accounts, const CDomainList& domains,
                                const CAliasList& aliases) {
    return {accounts.Snapshot(), domains.Snapshot(), aliases.Snapshot()};
}

CMailAddress::CMailAddress(std::string_view text, CAddressLists lists) : lists_(std::move(lists)) {
    const auto at = text.find('@');
    local_ = ToLowerAscii(text.substr(0, at));
    if (at != std::string_view::npos) domain_ = ToLowerAscii(text.substr(at + 1));
}

bool CMailAddress::IsLocalDomain() const {
    return lists_.domains->IsLocalDomain(domain_);
}

bool CMailAddress::IsValidRecipient() const {
    if (!IsLocalDomain()) return !local_.empty() && !domain_.empty();
    if (lists_.accounts->Find(local_) != nullptr) return true;
    // Bare local part, full address, wildcard: the first key found decides.
    for (const std::string& key : {local_, local_ + "@" + domain_, "*@" + domain_}) {
        if (const std::string* target = lists_.aliases->Find(key)) {
            return lists_.accounts->Find(*target) != nullptr;
        }
    }
    return false;
}

std::string CMailAddress::ResolveAlias() const {
    // Full address, wildcard, bare local part: the order differs from IsValidRecipient's.
    for (const std::string& key : {local_ + "@" + domain_, "*@" + domain_, local_}) {
        if (const std::string* target = lists_.aliases->Find(key)) return *target;
    }
    return local_;
}

}  // namespace qv
