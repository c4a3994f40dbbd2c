// CServiceLog: the service's logger (console, system log or syslog datagrams) and the process
// logger every part of a program writes to.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qv {

enum class LogDestination { Console = 0, EventLog = 1, Syslog = 2 };
enum class LogLevel { Error, Warning, Info };

// UDP port the syslog datagrams go to on 127.0.0.1: 514, or the value of QV_SYSLOG_PORT
// (so that tests and the demo can run the collector on an unprivileged port).
inline constexpr const char* kSyslogPortVariable = "QV_SYSLOG_PORT";
int SyslogPort();

// Text of one syslog datagram: "<%d> %s: %s" (priority 27, 28 or 30; source; message).
std::string SyslogDatagram(LogLevel level, std::string_view source, std::string_view message);

// Text of one console line: "dd.mm.yyyy hh.mm.ss info: message\n" (BEL before "error:").
std::string ConsoleLine(LogLevel level, std::string_view message);

class CServiceLog {
  public:
    // Hands every entry to the capture function instead of the destination (tests).
    using Capture = std::function<void(LogLevel, const std::string&)>;

    CServiceLog(std::string sourceName, LogDestination destination);
    CServiceLog(const CServiceLog&) = delete;
    CServiceLog& operator=(const CServiceLog&) = delete;

    void SetDestination(LogDestination destination);
    LogDestination Destination() const { return destination_.load(); }
    const std::string& SourceName() const { return source_; }

    // Renames the source; only before other threads log (the frame names the process logger).
    void SetSourceName(std::string sourceName);

    void SetCapture(Capture capture);

    // One entry each; the message is written as it is ("%" has no special meaning).
    void LogError(std::string_view message) { Log(LogLevel::Error, message); }
    void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
    void LogInfo(std::string_view message) { Log(LogLevel::Info, message); }
    void Log(LogLevel level, std::string_view message);

  private:
    void WriteConsole(LogLevel level, std::string_view message) const;
    void WriteEventLog(LogLevel level, std::string_view message, int lastError) const;
    void WriteSyslog(LogLevel level, std::string_view message) const;

    std::string source_;
    std::atomic<LogDestination> destination_;
    std::mutex captureMutex_;
    Capture capture_;
};

// The process's logger: source "Quorvane" and the syslog destination until the service frame
// names it after the service (the service switches it to the console in debug mode).
CServiceLog& ServiceLog();

}  // namespace qv
