// The delivery agent as a service: start-up (configuration, PID file, lists), the queue loop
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
    CSortwellService();

    const ServiceIdentity& Identity() const override { return identity_; }
    void RunServiceBody(int argc, char** argv) override;
    void StopServiceBody() override;

  private:
    void RemoveStaleTemporaries() const;
    bool LoadLists();
    void ReloadLists();
    void RunLoop();
    // The sleep after a pass (idle, or one that moved nothing), which a message file arriving
    // in the queue ends early.
    void SleepUntilArrival(CQueueWatch& watch, std::chrono::milliseconds pause);

    ServiceIdentity identity_;
    DeliverySettings settings_;
    CAccountList accounts_;
    CDomainList domains_;
    CAliasList aliases_{accounts_};
    CDeliveryAgent agent_{settings_, accounts_, domains_, aliases_};
    CStopSignal stop_;
};

}  // namespace qv::sortwell
