// DeliverFile: one queue file read, routed and written anew into exactly one place (spool,
// outgoing or error directory), the queue file removed, and that directory's hook run. The
// same in three stages (Prepare, Commit, Finish) lets a pass make the copies of many queue
// files durable together: one sync after the writes, one after the renames.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "DeliverySettings.h"
#include "accounts/AccountList.h"
#include "accounts/AddressLists.h"
#include "accounts/MailAddress.h"
#include "store/LockedFile.h"
#include "store/Mail.h"
#include "store/MessageFile.h"

namespace qv::sortwell {

enum class DeliveryResult {
    Delivered,    // a copy is on disk and the queue file is gone
    LeftInQueue,  // held by another program or not readable this time: a later pass retries
    Failed,       // logged; still in the queue, for the caller to move to the error directory
};

// One queue file taken up for delivery: held under its lock, its copy written under a
// temporary name until Commit puts it in place.
struct PreparedDelivery {
    std::string name;
    CLockedFile queueFile;
    std::vector<CPendingMessageFile> copies;
    std::vector<std::string> hooks;  // the directories whose new-mail hooks are due, in order
    std::tm stamp{};
    unsigned counter = 0;
};

// The directories a batch of prepared deliveries wrote into, each once.
std::vector<std::string> WrittenDirectories(const std::vector<PreparedDelivery>& batch);

class CDeliveryAgent {
  public:
    // All four objects must outlive the agent; the lists may be reloaded in between calls.
    CDeliveryAgent(const DeliverySettings& settings, const CAccountList& accounts,
                   const CDomainList& domains, const CAliasList& aliases);

    // `name` is a bare file name in the queue directory. The three stages with their syncs.
    DeliveryResult DeliverFile(const std::string& name);

    // Reads, routes and writes the copy (not yet durable, not yet visible). Delivered means
    // prepared: the delivery goes on with Commit once its copy's file system is synced.
    DeliveryResult Prepare(const std::string& name, PreparedDelivery& delivery);
    // Puts the copies in place under their names; false (logged, nothing left in place) when
    // that fails, and the queue file is then the caller's to move to the error directory.
    bool Commit(PreparedDelivery& delivery);
    // Once the names are synced: removes the queue file and runs the hooks.
    DeliveryResult Finish(PreparedDelivery& delivery);

    // The counter the next delivery's file names carry.
    unsigned FileCounter() const { return counter_.Current(); }

  private:
    bool Place(const CMail& mail, const CMailAddress& recipient, PreparedDelivery& delivery);
    bool PlaceWithFallback(const CMail& mail, const std::string& directory, RenderMode mode,
                           PreparedDelivery& delivery);
    bool PlaceErrorCopy(const CMail& mail, PreparedDelivery& delivery);
    bool WriteCopy(const CMail& mail, const std::string& directory, RenderMode mode,
                   PreparedDelivery& delivery);

    const DeliverySettings& settings_;
    const CAccountList& accounts_;
    const CDomainList& domains_;
    const CAliasList& aliases_;
    CFileCounter counter_;
};

}  // namespace qv::sortwell
