// CMailAddress: an address judged against the account, domain and alias lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "accounts/AccountList.h"
#include "accounts/AddressLists.h"

namespace qv {

// The lists one judgement uses, taken together at one moment; a reload publishes new tables
// and leaves a snapshot already taken as it was.
struct CAddressLists {
    std::shared_ptr<const AccountTable> accounts = std::make_shared<const AccountTable>();
    std::shared_ptr<const DomainTable> domains = std::make_shared<const DomainTable>();
    std::shared_ptr<const AliasTable> aliases = std::make_shared<const AliasTable>();

    static CAddressLists Of(const CAccountList& accounts, const CDomainList& domains,
                            const CAliasList& aliases);
};

class CMailAddress {
  public:
    // Splits at the first "@" (a later "@" stays in the domain; without "@" the domain is
    // empty) and lower-cases both parts. Callers strip angle brackets and blanks first.
    CMailAddress(std::string_view text, CAddressLists lists);

    const std::string& LocalPart() const { return local_; }
    const std::string& Domain() const { return domain_; }

    // The domain is empty or in the domain list.
    bool IsLocalDomain() const;
    // Local domain: the local part is an account, or the first alias found of bare local
    // part, full address, "*@domain" names an account. Other domains: local part and domain
    // are both non-empty.
    bool IsValidRecipient() const;
    // The target of the first alias found of full address, "*@domain", bare local part;
    // otherwise the local part itself (callers check that it is an account).
    std::string ResolveAlias() const;

  private:
    std::string local_;
    std::string domain_;
    CAddressLists lists_;
};

}  // namespace qv
