// The service logger: console lines, system log entries or syslog datagrams.
#include "log/ServiceLog.h"

#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "net/SyncSocket.h"
#include "text/Format.h"

namespace qv {

namespace {

// Default UDP port for syslog datagrams, used when the port variable is unset, not a number, or
// outside 1 to 65535.
constexpr int kDefaultSyslogPort = 514;
constexpr const char* kSyslogHost = "127.0.0.1";
// The daemon facility code. The datagram priority is this times 8 plus the severity.
constexpr int kFacilityDaemon = 3;

// Maps a level to its syslog severity number: Error 3, Warning 4, Info 6. The return after the
// switch covers a value outside the enumerators.
int Severity(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return 3;
        case LogLevel::Warning:
            return 4;
        case LogLevel::Info:
            return 6;
    }
    return 6;
}

// The BEL character before "error: " makes a terminal signal errors. Warnings and information
// lines are silent.
const char* ConsoleLabel(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "\aerror: ";
        case LogLevel::Warning:
            return "warning: ";
        case LogLevel::Info:
            return "info: ";
    }
    return "info: ";
}

}  // namespace

int SyslogPort() {
    const char* value = std::getenv(kSyslogPortVariable);
    // atoi yields 0 for text that is not a number, and 0 falls to the default. For example "70000"
    // gives 514 and "1514" gives 1514.
    const int port = value ? std::atoi(value) : 0;
    return port > 0 && port < 65536 ? port : kDefaultSyslogPort;
}

std::string SyslogDatagram(LogLevel level, std::string_view source, std::string_view message) {
    std::string text = "<";
    // Priority is facility times 8 plus severity. For example, Warning gives 3*8+4 = 28, so the
    // datagram reads "<28> source: message".
    text += std::to_string(kFacilityDaemon * 8 + Severity(level));
    text += "> ";
    text += source;
    text += ": ";
    text += message;
    return text;
}

std::string ConsoleLine(LogLevel level, std::string_view message) {
    // localtime_r fills a local tm, so loggers on different threads never share the static buffer
    // that localtime uses.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year counts years since 1900, hence the +1 and the +1900.
    std::string line = Format("%02d.%02d.%04d %02d.%02d.%02d ", local.tm_mday, local.tm_mon + 1,
                              local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    line += ConsoleLabel(level);
    line += message;
    line += '\n';
    return line;
}

CServiceLog::CServiceLog(std::string sourceName, LogDestination destination)
    : source_(std::move(sourceName)), destination_(destination) {}

// Atomic, because Log reads the destination on other threads without a lock.
void CServiceLog::SetDestination(LogDestination destination) {
    destination_.store(destination);
}

void CServiceLog::SetSourceName(std::string sourceName) {
    // Not synchronised: every writer reads source_ without a lock.
    source_ = std::move(sourceName);
}

void CServiceLog::SetCapture(Capture capture) {
    // The lock is held so a capture set or cleared while another thread logs is seen whole. An
    // empty function returns entries to the destination.
    std::lock_guard lock(captureMutex_);
    capture_ = std::move(capture);
}

void CServiceLog::Log(LogLevel level, std::string_view message) {
    // errno is saved before any writer call (fwrite, socket calls, syslog) can change it. It is
    // restored after the destination write, so the caller's errno survives logging.
    const int lastError = errno;  // the event log entry names the caller's last error
    {
        std::lock_guard lock(captureMutex_);
        // The capture runs under the lock, so captured entries arrive one at a time. A capture
        // that logs through this same logger would block on the non-recursive mutex.
        if (capture_) {
            capture_(level, std::string(message));
            return;
        }
    }
    // The destination is read once per entry, so a concurrent SetDestination affects only later
    // entries.
    switch (destination_.load()) {
        case LogDestination::Console:
            WriteConsole(level, message);
            break;
        case LogDestination::EventLog:
            WriteEventLog(level, message, lastError);
            break;
        case LogDestination::Syslog:
            WriteSyslog(level, message);
            break;
    }
    errno = lastError;
}

void CServiceLog::WriteConsole(LogLevel level, std::string_view message) const {
    // One write per entry so that lines of different threads never interleave.
    const std::string line = ConsoleLine(level, message);
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing makes each entry appear at once even when stdout is a file or pipe and fully
    // buffered.
    std::fflush(stdout);
}

void CServiceLog::WriteEventLog(LogLevel level, std::string_view message, int lastError) const {
    // Copied into a std::string because a string_view need not end in NUL and syslog needs a C
    // string.
    const std::string text(message);
    // openlog keeps the ident pointer, so it is opened and closed around each entry under a
    // lock: loggers of different sources never leave a dangling ident behind.
    static std::mutex eventLogMutex;
    // The static mutex is shared by every CServiceLog instance, since openlog state is
    // process-wide.
    std::lock_guard lock(eventLogMutex);
    ::openlog(source_.c_str(), LOG_PID, LOG_DAEMON);
    // Error and warning entries carry the saved errno number. The text is always passed as a %s
    // argument, so a "%" in it is not expanded.
    switch (level) {
        case LogLevel::Error:
            ::syslog(LOG_ERR, "%s error: %d: %s", source_.c_str(), lastError, text.c_str());
            break;
        case LogLevel::Warning:
            ::syslog(LOG_WARNING, "%s warning: %d: %s", source_.c_str(), lastError, text.c_str());
            break;
        case LogLevel::Info:
            ::syslog(LOG_INFO, "%s", text.c_str());
            break;
    }
    ::closelog();
}

void CServiceLog::WriteSyslog(LogLevel level, std::string_view message) const {
    // A fresh socket per entry; a datagram that cannot be sent is lost without notice.
    const std::string datagram = SyslogDatagram(level, source_, message);
    CSyncSocket socket;
    // Port 0 lets the system choose the local port. If the socket cannot be made, the entry is
    // dropped.
    if (!socket.CreateAndBind(0, SOCK_DGRAM)) return;
    // SyslogPort reads the environment for each entry.
    socket.SendTo(datagram.data(), datagram.size(), SyslogPort(), kSyslogHost);
}

CServiceLog& ServiceLog() {
    // A function-local static: built on the first call, with initialisation the language makes
    // thread-safe.
    static CServiceLog log("Quorvane", LogDestination::Syslog);
    return log;
}

}  // namespace qv
