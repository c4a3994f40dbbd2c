// Logger formats: console lines and the exact syslog datagram bytes.
#include "log/ServiceLog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

namespace qv {
namespace {

// True when the text starts with a console time stamp "dd.mm.yyyy hh.mm.ss ".
bool HasTimeStamp(const std::string& text) {
    // A '0' in the shape marks a position that must hold a digit; every other character must match
    // exactly.
    const std::string shape = "00.00.0000 00.00.00 ";
    if (text.size() < shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// Splits console output into lines after checking and removing each line's time stamp.
std::vector<std::string> WithoutTimeStamps(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line =
            output.substr(start, end == std::string::npos ? end : end + 1 - start);
        // 20 is the length of the stamp shape. A line without a stamp is kept with a marker, so a
        // missing stamp shows up in the comparison instead of being dropped.
        lines.push_back(HasTimeStamp(line) ? line.substr(20) : "no time stamp: " + line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(ServiceLog, ConsoleLinesCarryTimeStampLevelAndTheMessageAsIs) {
    // Errors start with a bell character, and percent signs in the message pass through without
    // any printf-style expansion.
    EXPECT_EQ(std::vector<std::string>{"\aerror: disk 100% full %s\n"},
              WithoutTimeStamps(ConsoleLine(LogLevel::Error, "disk 100% full %s")));
    EXPECT_EQ(std::vector<std::string>{"warning: w\n"},
              WithoutTimeStamps(ConsoleLine(LogLevel::Warning, "w")));
    EXPECT_EQ(std::vector<std::string>{"info: i\n"},
              WithoutTimeStamps(ConsoleLine(LogLevel::Info, "i")));
}

TEST(ServiceLog, ConsoleDestinationWritesOneLinePerEntryToStandardOutput) {
    CServiceLog log("Hollin", LogDestination::Console);
    ::testing::internal::CaptureStdout();
    log.LogError("could not load configuration");
    log.LogInfo("50% done");
    EXPECT_EQ(
        (std::vector<std::string>{"\aerror: could not load configuration\n", "info: 50% done\n"}),
        WithoutTimeStamps(::testing::internal::GetCapturedStdout()));
}

// A UDP socket on a free loopback port that QV_SYSLOG_PORT points the logger at.
class SyslogReceiver {
  public:
    // Binding to port 0 lets the system pick a free port, which getsockname reads back and the
    // environment variable then publishes.
    SyslogReceiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        timeval timeout{5, 0};  // a lost datagram fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setenv(kSyslogPortVariable, std::to_string(ntohs(address.sin_port)).c_str(), 1);
    }
    ~SyslogReceiver() {
        ::unsetenv(kSyslogPortVariable);
        ::close(fd_);
    }
    SyslogReceiver(const SyslogReceiver&) = delete;
    SyslogReceiver& operator=(const SyslogReceiver&) = delete;

    std::string Next() const {
        char buffer[2048];
        // After the receive time-out recv returns a negative count, which is turned into a text
        // that fails the comparison.
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        return count < 0 ? "(nothing received)" : std::string(buffer, static_cast<size_t>(count));
    }

  private:
    int fd_ = -1;
};

TEST(ServiceLog, SyslogDestinationSendsOneExactDatagramPerEntry) {
    SyslogReceiver receiver;
    CServiceLog log("Pellar", LogDestination::Syslog);
    log.LogError("socket error while greeting");
    log.LogWarning("100%s sure");
    log.LogInfo("Quorvane POP3 Server launching...");
    // Each datagram is the priority in angle brackets, the name and the message, with no trailing
    // newline. 27, 28 and 30 equal 3*8 plus the syslog severities 3, 4 and 6.
    EXPECT_EQ("<27> Pellar: socket error while greeting", receiver.Next());
    EXPECT_EQ("<28> Pellar: 100%s sure", receiver.Next());
    EXPECT_EQ("<30> Pellar: Quorvane POP3 Server launching...", receiver.Next());
}

TEST(ServiceLog, SyslogPortDefaultsTo514) {
    ::unsetenv(kSyslogPortVariable);
    // An unset or non-numeric variable falls back to 514, the usual syslog port.
    EXPECT_EQ(514, SyslogPort());
    ::setenv(kSyslogPortVariable, "not a port", 1);
    EXPECT_EQ(514, SyslogPort());
    ::unsetenv(kSyslogPortVariable);
}

TEST(ServiceLog, CaptureReceivesEntriesInsteadOfTheDestination) {
    CServiceLog log("Sortwell", LogDestination::Console);
    std::vector<std::string> seen;
    log.SetCapture([&](LogLevel level, const std::string& message) {
        seen.push_back((level == LogLevel::Error ? "E " : "I ") + message);
    });
    ::testing::internal::CaptureStdout();
    log.LogError("a");
    log.LogInfo("b");
    // While a capture is set, nothing reaches standard output.
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ((std::vector<std::string>{"E a", "I b"}), seen);
}

}  // namespace
}  // namespace qv
