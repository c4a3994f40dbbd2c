// The delivery agent as a service: its own start (stale temporaries, lists), the queue loop
// with its idle sleep and list reloads, and the stop request.
#pragma once

#include <chrono>

#include "DeliveryAgent.h"
#include "DeliverySettings.h"
#include "QueueWatch.h"
#include "StopSignal.h"
#include "accounts/AccountList.h"
#include "accounts/AddressLists.h"
#include "service/ServiceFrame.h"

namespace qv::sortwell {

class CSortwellService : public CService {
  public:
    const ServiceIdentity& Identity() const override;

  private:
    bool Start() override;
    void Run() override;
    void Stop() override;
    void RemoveStaleTemporaries() const;
    bool LoadLists();
    void ReloadLists();
    // The sleep after a pass (idle, or one that moved nothing), which a message file arriving
    // in the queue ends early.
    void SleepUntilArrival(CQueueWatch& watch, std::chrono::milliseconds pause);

    DeliverySettings settings_;
    CAccountList accounts_;
    CDomainList domains_;
    CAliasList aliases_{accounts_};
    CDeliveryAgent agent_{settings_, accounts_, domains_, aliases_};
    CStopSignal stop_;
};

}  // namespace qv::sortwell
