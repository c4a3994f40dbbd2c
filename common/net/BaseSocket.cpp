// Peer lookup of a connected socket.
#include "net/BaseSocket.h"

namespace qv {

bool CBaseSocket::GetPeerInfo(HostInfo& info) {
    std::string address;
    int port = 0;
    if (!GetPeerAddress(address, port)) return false;
    info.address = address;
    info.port = port;
    info.hostName = LookupHostName(address);
    return true;
}

}  // namespace qv
