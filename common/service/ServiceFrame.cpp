// The service frame: first argument, service process mode, console mode, the start and stop
// sequence, status reports.
#include "service/ServiceFrame.h"

#include <pthread.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "net/SessionThread.h"
#include "service/PidFile.h"
#include "service/RuntimeTexts.h"
#include "service/ServiceCommands.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv {

namespace {

// Sent by the frame to the thread waiting for signals when the service body has ended.
constexpr int kWakeSignal = SIGUSR2;

std::atomic<bool> debugMode{false};
std::atomic<ServiceState> currentState{ServiceState::StartPending};
std::atomic<int> checkPointCounter{1};

// Blocks the given signals (and the wake signal) in the calling thread, which every thread
// started later inherits, so that only the waiting thread ever sees them.
class CSignalWaiter {
  public:
    explicit CSignalWaiter(std::initializer_list<int> signals) {
        sigemptyset(&set_);
        for (const int signal : signals) sigaddset(&set_, signal);
        sigaddset(&set_, kWakeSignal);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    }

    // Calls onSignal for every signal received until the wake signal arrives.
    void Wait(const std::function<void()>& onSignal) const {
        for (;;) {
            int signal = 0;
            if (sigwait(&set_, &signal) != 0) continue;
            if (signal == kWakeSignal) return;
            onSignal();
        }
    }

    static void Wake(pthread_t thread) { pthread_kill(thread, kWakeSignal); }

  private:
    sigset_t set_{};
};

// Console mode: the body runs here; Control-C (SIGINT), SIGQUIT and SIGTERM stop it.
int RunDebug(CService& service, int argc, char** argv) {
    debugMode.store(true);
    const ServiceIdentity& identity = service.Identity();
    PrintFormatted(stdout, kTextDebugging, identity.displayName);
    CSignalWaiter waiter({SIGINT, SIGQUIT, SIGTERM});
    std::thread handler([&] {
        waiter.Wait([&] {
            PrintFormatted(stdout, kTextStoppingConsole, identity.displayName);
            service.StopServiceBody();
        });
    });
    service.RunServiceBody(argc, argv);
    CSignalWaiter::Wake(handler.native_handle());
    handler.join();
    return 0;
}

// Under systemd: the body runs on a service thread, this thread answers the stop control.
int RunAsService(CService& service, int argc, char** argv) {
    const bool startedByManager =
        std::getenv("NOTIFY_SOCKET") != nullptr || std::getenv("INVOCATION_ID") != nullptr;
    if (::isatty(STDIN_FILENO) && !startedByManager) {
        ServiceLog().LogError(kLogDispatcherFailed);
        return 1;
    }
    CSignalWaiter waiter({SIGTERM});
    const pthread_t mainThread = pthread_self();
    std::thread serviceThread([&] {
        if (ReportServiceStatus(ServiceState::StartPending, 0, kWaitHintMs)) {
            service.RunServiceBody(argc, argv);
        }
        ReportServiceStatus(ServiceState::Stopped, 0, 0);
        CSignalWaiter::Wake(mainThread);
    });
    waiter.Wait([&] {
        currentState.store(ServiceState::StopPending);
        service.StopServiceBody();
        ReportServiceStatus(currentState.load(), 0, 0);
    });
    serviceThread.join();
    return 0;
}

int Dispatch(CService& service, int argc, char** argv, ISystemManager& manager) {
    const ServiceIdentity& identity = service.Identity();
    if (argc < 2 || (argv[1][0] != '-' && argv[1][0] != '/')) {
        return RunAsService(service, argc, argv);
    }
    const std::string word = ToLowerAscii(argv[1] + 1);
    if (word == "install") return InstallService(identity, manager, stdout) ? 0 : 1;
    if (word == "uninstall") return UninstallService(identity, manager, stdout) ? 0 : 1;
    if (word == "debug") return RunDebug(service, argc, argv);
    PrintUsage(identity, stdout);
    return 0;
}

std::string StatusMessage(ServiceState state, int exitCode, int waitHintMs, int checkPoint) {
    std::string message;
    switch (state) {
        case ServiceState::StartPending:
            message = "STATUS=start pending";
            break;
        case ServiceState::Running:
            message = "READY=1\nSTATUS=running";
            break;
        case ServiceState::StopPending:
            message = "STOPPING=1\nSTATUS=stop pending";
            break;
        case ServiceState::Stopped:
            message = "STATUS=stopped";
            break;
    }
    if (checkPoint != 0) message += " (check point " + std::to_string(checkPoint) + ")";
    if (exitCode != 0) message += "\nERRNO=" + std::to_string(exitCode);
    const bool pending = state == ServiceState::StartPending || state == ServiceState::StopPending;
    if (pending && waitHintMs > 0) {
        message += "\nEXTEND_TIMEOUT_USEC=" + std::to_string(waitHintMs * 1000LL);
    }
    return message;
}

}  // namespace

void CService::RunServiceBody(int /*argc*/, char** /*argv*/) {
    const ServiceIdentity& identity = Identity();
    ReportServiceStatus(ServiceState::StartPending, 0, kWaitHintMs);
    ServiceLog().SetDestination(IsDebugMode() ? LogDestination::Console : identity.logDestination);
    ServiceLog().LogInfo(Format(kLogLaunching, identity.displayName));
    BeforeConfiguration();
    if (!config_.LoadFromConfigDir(identity.configFileName)) {
        ServiceLog().LogError(kLogNoConfiguration);
        return;
    }
    const CPidFile pidFile(identity.serviceName);
    if (!Start()) return;
    if (!identity.logsLaunched) LogLaunched();
    ReportServiceStatus(ServiceState::Running, 0, kWaitHintMs);
    Run();
}

void CService::StopServiceBody() {
    const std::string& name = Identity().displayName;
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(Format(kLogShuttingDown, name));
    Stop();
    ReportServiceStatus(ServiceState::StopPending, 0, kWaitHintMs);
    ServiceLog().LogInfo(Format(kLogShutDown, name));
}

void CService::LogLaunched() const {
    ServiceLog().LogInfo(Format(kLogLaunched, Identity().displayName));
}

int RunServiceMain(CService& service, int argc, char** argv) {
    auto manager = MakeSystemdManager();
    return RunServiceMain(service, argc, argv, *manager);
}

int RunServiceMain(CService& service, int argc, char** argv, ISystemManager& manager) {
    // A peer that goes away must end a send with an error, not the whole process.
    ::signal(SIGPIPE, SIG_IGN);
    ServiceLog().SetSourceName(service.Identity().serviceName);
    const int status = Dispatch(service, argc, argv, manager);
    if (ActiveSessionCount() > 0) {
        // Running sessions are cut off, not waited for: end the process before static
        // destructors run under their feet.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

bool IsDebugMode() {
    return debugMode.load();
}

ServiceState CurrentServiceState() {
    return currentState.load();
}

bool ReportServiceStatus(ServiceState state, int exitCode, int waitHintMs) {
    if (debugMode.load()) return true;
    currentState.store(state);
    const bool settled = state == ServiceState::Running || state == ServiceState::Stopped;
    const int checkPoint = settled ? 0 : checkPointCounter.fetch_add(1);
    const std::string message = StatusMessage(state, exitCode, waitHintMs, checkPoint);
    if (::sd_notify(0, message.c_str()) < 0) {
        ServiceLog().LogError(kLogSetServiceStatus);
        return false;
    }
    return true;
}

}  // namespace qv
