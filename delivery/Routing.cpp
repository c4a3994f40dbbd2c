// The routing decision for one recipient.
#include "Routing.h"

namespace qv::sortwell {

Route ChooseRoute(const CMailAddress& recipient) {
    const bool localDomain = recipient.IsLocalDomain();
    if (localDomain && recipient.IsValidRecipient()) return Route::Local;
    if (localDomain || !recipient.IsValidRecipient()) return Route::Error;
    return Route::Outgoing;
}

}  // namespace qv::sortwell
