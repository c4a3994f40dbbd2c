// CLoginFailures: the failed logins of one connection (SMTP AUTH, POP3 PASS). Each failure is
// logged as a warning that names the peer and the account, and every failure after the first
// waits before its reply: 1 s, then twice as long each time, at most 8 s. Guessing passwords
// on one connection thus costs time, and every guess shows in the log.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "net/SyncSocket.h"

namespace qv {

// The first wait in milliseconds comes from this variable when it holds a number from 0 up
// (tests shorten the waits with it); otherwise it is 1000.
inline constexpr const char* kLoginDelayVariable = "QV_LOGIN_DELAY_MS";
std::chrono::milliseconds FirstLoginDelay();

// The account name as the log shows it: control characters and DEL as "?", at most 64 bytes,
// so that a client can neither break the line nor make it endless.
std::string LoggableAccountName(std::string_view name);

class CLoginFailures {
  public:
    explicit CLoginFailures(std::chrono::milliseconds firstDelay = FirstLoginDelay())
        : firstDelay_(firstDelay) {}

    // Logs the failure of `account` on `connection`, then waits out the failure's delay; the
    // wait ends early when the peer hangs up. Call it before the failure reply is sent.
    void Record(CSyncSocket& connection, std::string_view account);

    // The wait that the next failure will get.
    std::chrono::milliseconds NextDelay() const;

  private:
    std::chrono::milliseconds firstDelay_;
    int count_ = 0;
};

}  // namespace qv
