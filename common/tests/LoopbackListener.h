// Test helpers for a listener on loopback: set up on a free port, and the wait until every
// session thread it started has ended.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/ConfigFile.h"
#include "net/ListenSocket.h"
#include "net/SessionThread.h"

namespace qv::test {

// Sets the listener up on 127.0.0.1 and a free port, with more configuration lines
// ("Timeout: 1\n"), and lets it listen; `port` receives the port.
inline void ListenOnLoopback(CListenSocket& listener, const std::string& configText, int& port) {
    CConfigFile config;
    config.LoadFromText("Interface: 127.0.0.1\nPort: 0\n" + configText);
    ASSERT_TRUE(listener.Setup(config, 25, 300));
    ASSERT_TRUE(listener.Listen(5));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener.Handle(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
}

inline void WaitForNoSessions() {
    while (ActiveSessionCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace qv::test
