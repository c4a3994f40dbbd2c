// The stop flag of the queue loop: set from another thread, and sleeps that a stop request cuts
// short so that the service ends within a fraction of a second. A sleep may also end when a
// descriptor becomes readable (the queue directory's change watch).
#pragma once

#include <atomic>
#include <chrono>

#include "store/FileDescriptor.h"

namespace qv::sortwell {

enum class WakeReason { Stop, Descriptor, Timeout };

class CStopSignal {
  public:
    CStopSignal();

    // Sets the flag and wakes a sleeping loop; safe from any thread.
    void Request();
    bool IsRequested() const { return requested_.load(); }
    // Sleeps for the duration or until a stop is requested; true when it was requested.
    bool SleepFor(std::chrono::milliseconds duration);
    // Sleeps for the duration, until a stop is requested, or until `descriptor` is readable.
    WakeReason WaitFor(std::chrono::milliseconds duration, int descriptor);

  private:
    std::atomic<bool> requested_{false};
    CFileDescriptor event_;  // readable once a stop was requested
};

}  // namespace qv::sortwell
