// The hops of the installation check and what they hand on to each other.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "InstallCheck.h"
#include "config/ConfigFile.h"
#include "net/SyncSocket.h"

namespace qv::setup {

// Where a service listens, as its configuration says: "Interface" (any address: loopback)
// and "Port".
struct CheckEndpoint {
    std::string address;
    int port = 0;
    std::string Text() const;
};

// What the hops learn on the way. Hop 1 fills the configuration; hop 2 says which servers
// listen; hop 3 leaves the test message's token, hop 4 the delivered file.
struct CheckContext {
    CheckOptions options;
    std::string dir;  // the configuration directory, with a final "/"
    bool configured = false;
    CConfigFile hollin, sortwell, pellar, sendle;
    std::vector<std::string> domains;
    std::string queueDir, spoolDir, errorDir;
    CheckEndpoint smtp, pop3;
    bool hollinListens = false;
    bool pellarListens = false;
    std::string token;        // unique text in the test message, empty until it was accepted
    std::string sentMessage;  // as written, CR LF lines, before dot-stuffing
    std::string deliveredPath;
};

HopResult HopOk(Hop hop, std::string figure);
HopResult HopFailed(Hop hop, std::string figure, std::string cause, std::string fix);
HopResult HopSkipped(Hop hop, std::string reason);

// "<dir><value>" for a relative path, the value itself for an absolute one.
std::string ConfigPath(const CheckContext& context, const std::string& value);
// Connects the created socket, waiting at most `limit` for the peer to answer (an address
// that drops the attempt must not hold the check for the system's minutes).
bool ConnectWithin(CSyncSocket& socket, const std::string& host, int port,
                   std::chrono::milliseconds limit);

// "error 10061" for a WinSock-style code.
std::string SocketErrorText(int code);

// Points MAILCONFIGDIR at the checked directory while it lives, so that the resolver reads
// that installation's "resolv.conf".
class CScopedConfigDir {
  public:
    explicit CScopedConfigDir(const std::string& dir);
    ~CScopedConfigDir();
    CScopedConfigDir(const CScopedConfigDir&) = delete;
    CScopedConfigDir& operator=(const CScopedConfigDir&) = delete;

  private:
    std::optional<std::string> previous_;
};

HopResult CheckConfiguration(CheckContext& context);
HopResult CheckServices(CheckContext& context);
HopResult CheckSmtpIn(CheckContext& context);
HopResult CheckDelivery(CheckContext& context);
HopResult CheckPop3Out(CheckContext& context);
HopResult CheckOutgoing(const CheckContext& context);
HopResult CheckTlsDkim(const CheckContext& context);

// Removes the test message wherever it still is (queue or admin's mailbox).
void RemoveTestMessage(const CheckContext& context);

}  // namespace qv::setup
