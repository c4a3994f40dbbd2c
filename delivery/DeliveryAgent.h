// DeliverFile: one queue file read, routed and written anew into exactly one place (spool,
// outgoing or error directory), the queue file removed, and that directory's hook run.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "AccountList.h"
#include "AddressLists.h"
#include "ConfigFile.h"
#include "Mail.h"
#include "MailAddress.h"
#include "MessageFile.h"

namespace qv::sortwell {

enum class DeliveryResult {
    Delivered,    // a copy is on disk and the queue file is gone
    LeftInQueue,  // held by another program or not readable this time: a later pass retries
    Failed,       // logged; still in the queue, for the caller to move to the error directory
};

class CDeliveryAgent {
  public:
    // All four objects must outlive the agent; the lists may be reloaded in between calls.
    CDeliveryAgent(const CConfigFile& config, const CAccountList& accounts,
                   const CDomainList& domains, const CAliasList& aliases);

    // `name` is a bare file name in the queue directory.
    DeliveryResult DeliverFile(const std::string& name);

    // The counter the next delivery's file names carry.
    unsigned FileCounter() const { return counter_.Current(); }

  private:
    // The directories whose new-mail hooks are due, in the order they are to run.
    using HookList = std::vector<std::string>;

    bool Place(const CMail& mail, const CMailAddress& recipient, const std::tm& stamp,
               HookList& hooks);
    bool PlaceWithFallback(const CMail& mail, const std::string& directory, RenderMode mode,
                           const std::tm& stamp, HookList& hooks);
    bool PlaceErrorCopy(const CMail& mail, const std::tm& stamp, HookList& hooks);
    bool SaveCopy(const CMail& mail, const std::string& directory, RenderMode mode,
                  const std::tm& stamp);

    const CConfigFile& config_;
    const CAccountList& accounts_;
    const CDomainList& domains_;
    const CAliasList& aliases_;
    CFileCounter counter_;
};

}  // namespace qv::sortwell
