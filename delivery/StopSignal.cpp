// The stop flag of the queue loop and its interruptible sleeps.
#include "StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

namespace qv::sortwell {

CStopSignal::CStopSignal() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CStopSignal::Request() {
    requested_.store(true);
    // The counter is never read back: the event stays readable, so every later sleep returns
    // at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event_.Get(), &one, sizeof one);
}

bool CStopSignal::SleepFor(std::chrono::milliseconds duration) {
    return WaitFor(duration, -1) == WakeReason::Stop;
}

WakeReason CStopSignal::WaitFor(std::chrono::milliseconds duration, int descriptor) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        if (requested_.load()) return WakeReason::Stop;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return WakeReason::Timeout;
        // poll skips a negative descriptor, so a sleep without one waits for the stop alone.
        pollfd watched[2] = {{event_.Get(), POLLIN, 0}, {descriptor, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return WakeReason::Timeout;
        if (requested_.load()) return WakeReason::Stop;
        if (ready > 0 && (watched[1].revents & POLLIN) != 0) return WakeReason::Descriptor;
    }
}

}  // namespace qv::sortwell
