// CBaseSocket: a socket that can tell who its peer is.
#pragma once

#include "net/HostInfo.h"
#include "net/SyncSocket.h"

namespace qv {

class CBaseSocket : public CSyncSocket {
  public:
    // Address and port of the peer, and its host name by reverse lookup ("(unknown)" when the
    // lookup fails). False, with the record unchanged, when the peer address is not known.
    bool GetPeerInfo(HostInfo& info);
};

}  // namespace qv
