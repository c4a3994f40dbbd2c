// The local host's canonical name, looked up once per process.
#include "net/LocalHostName.h"

#include "net/HostInfo.h"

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
