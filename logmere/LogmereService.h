// CLogmereService: receives the services' syslog datagrams and appends them to one file.
#pragma once

#include <atomic>

#include "net/SyncSocket.h"
#include "service/ServiceFrame.h"

namespace logmere {

class CLogmereService : public qv::CService {
  public:
    const qv::ServiceIdentity& Identity() const override;
    void RunServiceBody(int argc, char** argv) override;
    void StopServiceBody() override;

  private:
    std::atomic<bool> stop_{false};
    qv::CSyncSocket socket_;
};

}  // namespace logmere
