// The service frame: command line (-install, -uninstall, -debug, help), the start and stop
// sequence, the service process mode under systemd, status reports and the console mode.
#pragma once

#include <string>

#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "service/ServiceManager.h"

namespace qv {

// Dashes under the banner line of the console usage text.
inline constexpr int kBannerWidth = 37;
// How long the system manager is asked to wait for a pending start or stop.
inline constexpr int kWaitHintMs = 3000;

struct ServiceIdentity {
    std::string serviceName;       // "Hollin": unit, log source and PID file stem
    std::string displayName;       // "Quorvane SMTP Server"
    std::string programName;       // "hollin": the program file name in the usage lines
    int dashCount = kBannerWidth;  // dashes under the banner line
    std::string configFileName{};  // "hollin.cfg", read from the configuration directory
    // Where the entries go when not in debug mode (the console there).
    LogDestination logDestination = LogDestination::Syslog;
    // The service logs the launched line itself (each time its listener opens), not the frame.
    bool logsLaunched = false;
};

// The frame of a service: the start (start pending, the console in debug mode, "launching",
// the configuration, the PID file, the service's Start, "launched", running), the service's
// Run, and the stop (stop pending, "shutting down", the service's Stop, "shut down"). The
// service supplies its identity and its Start, Run and Stop.
class CService {
  public:
    virtual ~CService() = default;
    virtual const ServiceIdentity& Identity() const = 0;
    // The start and the main loop on the calling thread; returns when the service ends.
    void RunServiceBody(int argc, char** argv);
    // Asks the main loop to end; called on another thread, returns at once.
    void StopServiceBody();

  protected:
    // The configuration read at the start (empty before).
    const CConfigFile& Config() const { return config_; }
    // "<display name> launched and fully operational".
    void LogLaunched() const;

  private:
    // After the launching line, before the configuration is read (may do nothing).
    virtual void BeforeConfiguration() {}
    // The service's own start, with the configuration read and the PID file taken; false
    // ends the service (the cause is logged).
    virtual bool Start() = 0;
    // The main loop, after the running report; returns when the service ends.
    virtual void Run() = 0;
    // Makes Run return soon; called on another thread, returns at once.
    virtual void Stop() = 0;

    CConfigFile config_;
};

// The whole main(): `int main(int argc, char** argv) { CMyService s; return
// qv::RunServiceMain(s, argc, argv); }`. Names the process logger after the service, handles
// the first argument and returns the exit status.
int RunServiceMain(CService& service, int argc, char** argv);
// The same with another system manager (tests).
int RunServiceMain(CService& service, int argc, char** argv, ISystemManager& manager);

// Set by -debug (console mode); false under the service manager.
bool IsDebugMode();

enum class ServiceState { StartPending, Running, StopPending, Stopped };

// Reports the state to systemd (sd_notify: READY=1, STOPPING=1, EXTEND_TIMEOUT_USEC for the
// wait hint, STATUS=); does nothing and returns true in debug mode or without NOTIFY_SOCKET.
// A failed report is logged as the error "SetServiceStatus" and returns false.
bool ReportServiceStatus(ServiceState state, int exitCode, int waitHintMs);

// The state last reported (StartPending before any report).
ServiceState CurrentServiceState();

}  // namespace qv
