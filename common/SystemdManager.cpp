// The systemd implementation of the system manager (being written).
#include "ServiceManager.h"

namespace qv {

std::unique_ptr<ISystemManager> MakeSystemdManager() {
    return std::make_unique<CRecordingSystemManager>();
}

}  // namespace qv
