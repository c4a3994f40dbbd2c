// A connection for tests and the fuzz target: receives come from a script of chunks, sends are
// collected, and sends can be made to fail.
#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "ServerSocket.h"

namespace qv::pellar {

class CScriptedSocket : public CServerSocket {
  public:
    // Each chunk is what one receive returns (cut to the receiver's buffer); after the last one
    // the peer has closed.
    void AddChunk(std::string chunk) { chunks_.push_back(std::move(chunk)); }

    ssize_t Receive(void* buffer, size_t length, int) override {
        if (chunks_.empty()) return 0;
        std::string& next = chunks_.front();
        const size_t count = std::min(length, next.size());
        std::memcpy(buffer, next.data(), count);
        next.erase(0, count);
        if (next.empty()) chunks_.pop_front();
        return static_cast<ssize_t>(count);
    }

    ssize_t Send(const void* buffer, size_t length, int) override {
        if (sendsBeforeFailure == 0) {
            errno = EPIPE;
            return -1;
        }
        if (sendsBeforeFailure > 0) --sendsBeforeFailure;
        sent.append(static_cast<const char*>(buffer), length);
        return static_cast<ssize_t>(length);
    }

    std::string sent;
    int sendsBeforeFailure = -1;  // sends that succeed before all fail; -1: none fails

  private:
    std::deque<std::string> chunks_;
};

}  // namespace qv::pellar
