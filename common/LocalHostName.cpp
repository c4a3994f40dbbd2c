// The local host's canonical name, looked up once per process.
#include "LocalHostName.h"

#include "HostInfo.h"

namespace qv {

const std::string& LocalCanonicalHostName() {
    static const std::string name = [] {
        HostInfo info;
        GetLocalHostInfo(info);
        return info.hostName;
    }();
    return name;
}

}  // namespace qv
