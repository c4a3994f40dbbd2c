// Where one recipient's copy goes: an account's spool directory, the outgoing directory or the
// error directory.
#pragma once

#include "accounts/MailAddress.h"

namespace qv::sortwell {

enum class Route {
    Local,     // a local domain and an account or alias: the account's spool directory
    Error,     // a local domain without account or alias, or not a usable address
    Outgoing,  // another domain, local part and domain present
};

// The order of the tests matters: only a local domain is looked up in the account and alias
// lists; a remote recipient never is.
Route ChooseRoute(const CMailAddress& recipient);

}  // namespace qv::sortwell
