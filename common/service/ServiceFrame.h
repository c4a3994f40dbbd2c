// The service frame: command line (-install, -uninstall, -debug, help), the service process
// mode under systemd, status reports and the console mode with Control-C as stop.
#pragma once

#include <string>

#include "log/ServiceLog.h"
#include "service/ServiceManager.h"

namespace qv {

struct ServiceIdentity {
    std::string serviceName;  // "Hollin": unit, log source and PID file stem
    std::string displayName;  // "Quorvane SMTP Server"
    std::string programName;  // "hollin": the program file name in the usage lines
    int dashCount = 37;       // dashes under the banner line
};

// What a service plugs into the frame.
class CService {
  public:
    virtual ~CService() = default;
    virtual const ServiceIdentity& Identity() const = 0;
    // Start-up and main loop on the calling thread; returns when the service ends.
    virtual void RunServiceBody(int argc, char** argv) = 0;
    // Asks the main loop to end; called on another thread, returns at once.
    virtual void StopServiceBody() = 0;
};

// The whole main(): `int main(int argc, char** argv) { CMyService s; return
// qv::RunServiceMain(s, argc, argv); }`. Names the process logger after the service, handles
// the first argument and returns the exit status.
int RunServiceMain(CService& service, int argc, char** argv);
// The same with another system manager (tests).
int RunServiceMain(CService& service, int argc, char** argv, ISystemManager& manager);

// Set by -debug (console mode); false under the service manager.
bool IsDebugMode();

// The process logger (ProcessLog()), named after the service by RunServiceMain.
inline CServiceLog& ServiceLog() {
    return ProcessLog();
}

enum class ServiceState { StartPending, Running, StopPending, Stopped };

// Reports the state to systemd (sd_notify: READY=1, STOPPING=1, EXTEND_TIMEOUT_USEC for the
// wait hint, STATUS=); does nothing and returns true in debug mode or without NOTIFY_SOCKET.
// A failed report is logged as the error "SetServiceStatus" and returns false.
bool ReportServiceStatus(ServiceState state, int exitCode, int waitHintMs);

// The state last reported (StartPending before any report).
ServiceState CurrentServiceState();

}  // namespace qv
