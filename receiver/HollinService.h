// CHollinService: the receiver's start routine (configuration, PID file, lists, listening
// socket), its accept loop with the session limit and list reloads, and its stop routine.
#pragma once

#include <atomic>
#include <memory>

#include "ConfigFile.h"
#include "ListenSocket.h"
#include "ReceiverContext.h"
#include "ServiceFrame.h"

namespace qv::hollin {

class CHollinService : public CService {
  public:
    const ServiceIdentity& Identity() const override;
    void RunServiceBody(int argc, char** argv) override;
    void StopServiceBody() override;

  private:
    // Start-up steps from the account list to the block list; false when the service cannot
    // serve (the error is logged).
    bool LoadLists();
    void ReloadLists();
    // Binds and listens; the failure is logged when logFailure is set (the first try only).
    bool OpenListeningSocket(bool logFailure);
    void AcceptLoop(long long sessionLimit, bool listening);

    CConfigFile config_;
    std::shared_ptr<ReceiverContext> context_ = std::make_shared<ReceiverContext>();
    CListenSocket listener_;
    std::atomic<bool> stop_{false};
};

}  // namespace qv::hollin
