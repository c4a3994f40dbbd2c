// The stop flag of the queue loop and its interruptible sleep.
#include "StopSignal.h"

namespace qv::sortwell {

void CStopSignal::Request() {
    {
        // Set under the mutex so that a loop between its test and its wait cannot miss it.
        std::lock_guard lock(mutex_);
        requested_.store(true);
    }
    wake_.notify_all();
}

bool CStopSignal::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, duration, [this] { return requested_.load(); });
}

}  // namespace qv::sortwell
