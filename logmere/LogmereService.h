// CLogmereService: receives the services' syslog datagrams and appends them to one file.
#pragma once

#include <atomic>

#include "LogFile.h"
#include "net/SyncSocket.h"
#include "service/ServiceFrame.h"

namespace qv::logmere {

class CLogmereService : public CService {
  public:
    const ServiceIdentity& Identity() const override;

  private:
    void BeforeConfiguration() override;
    bool Start() override;
    void Run() override;
    void Stop() override;

    std::atomic<bool> stop_{false};
    CLogFile file_{""};
    CSyncSocket socket_;
};

}  // namespace qv::logmere
