// The stop flag of the queue loop: set from another thread, and a sleep that a stop request
// cuts short so that the service ends within a fraction of a second.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv::sortwell {

class CStopSignal {
  public:
    // Sets the flag and wakes a sleeping loop; safe from any thread (not from a signal handler).
    void Request();
    bool IsRequested() const { return requested_.load(); }
    // Sleeps for the duration or until a stop is requested; true when it was requested.
    bool SleepFor(std::chrono::milliseconds duration);

  private:
    std::atomic<bool> requested_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace qv::sortwell
