// CLogmereService: receives the services' syslog datagrams and appends them to one file.
#pragma once

#include <atomic>

#include "LogFile.h"
#include "net/SyncSocket.h"
#include "service/ServiceFrame.h"

namespace logmere {

class CLogmereService : public qv::CService {
  public:
    const qv::ServiceIdentity& Identity() const override;

  private:
    void BeforeConfiguration() override;
    bool Start() override;
    void Run() override;
    void Stop() override;

    std::atomic<bool> stop_{false};
    CLogFile file_{""};
    qv::CSyncSocket socket_;
};

}  // namespace logmere
