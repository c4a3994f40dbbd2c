// The service frame (being written).
#include "ServiceFrame.h"

namespace qv {

// This convenience overload builds the system manager itself and passes it to the four-argument
// form. `manager` lives until that call returns, so the reference stays valid throughout.
int RunServiceMain(CService& service, int argc, char** argv) {
    auto manager = MakeSystemdManager();
    return RunServiceMain(service, argc, argv, *manager);
}

int RunServiceMain(CService&, int, char**, ISystemManager&) {
    return 1;
}

bool IsDebugMode() {
    return false;
}

bool ReportServiceStatus(ServiceState, int, int) {
    return true;
}

ServiceState CurrentServiceState() {
    return ServiceState::StartPending;
}

}  // namespace qv
