// Failed logins: the warning entry and the growing wait before the failure reply.
#include "accounts/LoginFailures.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "log/ServiceLog.h"
#include "service/RuntimeTexts.h"
#include "text/Atoi.h"
#include "text/Format.h"

namespace qv {
namespace {

constexpr std::chrono::milliseconds kDefaultFirstDelay{1000};
// From the second failure on the wait doubles three times at most: 1, 2, 4, 8, 8, ... times
// the first.
constexpr int kMostDoublings = 3;
constexpr std::size_t kLoggedNameLimit = 64;

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Sleeps up to `delay`, or less when the peer closes its side of the connection: a client that
// hangs up does not keep its session for the rest of the wait.
void WaitUnlessHungUp(int handle, std::chrono::milliseconds delay) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + delay;
    for (;;) {
        // Rounded up, so that the wait is never shorter than asked.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        // In steps of at most a second, so that no setting can overflow poll's time-out.
        const auto step = std::min(left, std::chrono::milliseconds(1000));
        pollfd watched{handle, POLLRDHUP, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(step.count()));
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) return;
    }
}

}  // namespace

std::chrono::milliseconds FirstLoginDelay() {
    const char* value = std::getenv(kLoginDelayVariable);
    if (value == nullptr || !IsDigits(value)) return kDefaultFirstDelay;
    return std::chrono::milliseconds(AtoiInt(value));
}

std::string LoggableAccountName(std::string_view name) {
    std::string shown(name.substr(0, kLoggedNameLimit));
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

void CLoginFailures::Record(CSyncSocket& connection, std::string_view account) {
    std::string address = "0.0.0.0";
    int port = 0;
    connection.GetPeerAddress(address, port);
    ServiceLog().LogWarning(Format(kLogLoginFailed, address, port, LoggableAccountName(account)));
    const std::chrono::milliseconds delay = NextDelay();
    ++count_;
    if (delay.count() > 0) WaitUnlessHungUp(connection.Handle(), delay);
}

std::chrono::milliseconds CLoginFailures::NextDelay() const {
    if (count_ == 0) return std::chrono::milliseconds(0);
    return firstDelay_ * (1 << std::min(count_ - 1, kMostDoublings));
}

}  // namespace qv
