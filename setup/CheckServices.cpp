// Hop 2 of the installation check: each service runs (its PID file names a live process of
// that program), and Hollin and Pellar answer on the address and port they are configured for.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "net/SyncSocket.h"
#include "text/Atoi.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

struct ServiceName {
    const char* service;  // also the PID file's stem
    const char* program;  // the process's command name
};

constexpr ServiceName kServices[] = {
    {"Hollin", "hollin"}, {"Sortwell", "sortwell"}, {"Pellar", "pellar"}, {"Logmere", "logmere"}};

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A cause when the service does not run; empty when it does.
std::string NotRunning(const CheckContext& context, const ServiceName& name) {
    const std::string pidFile = std::string(name.service) + ".pid";
    std::ifstream probe(context.dir + pidFile);
    if (!probe) return Format(kTextCauseNoPidFile, name.service, pidFile);
    const int pid = AtoiInt(ReadWhole(context.dir + pidFile));
    std::string command = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
    while (!command.empty() && command.back() == '\n') command.pop_back();
    if (pid > 0 && command == name.program) return {};
    return Format(kTextCauseDeadPid, name.service, pidFile, pid);
}

// The WinSock-style error of a connection attempt, 0 when it was accepted.
int ConnectError(const CheckEndpoint& endpoint, std::chrono::milliseconds limit) {
    CSyncSocket socket;
    if (!socket.Create(SOCK_STREAM)) return socket.LastError();
    return ConnectWithin(socket, endpoint.address, endpoint.port, limit) ? 0 : socket.LastError();
}

}  // namespace

std::string CheckEndpoint::Text() const {
    return address + ":" + std::to_string(port);
}

bool ConnectWithin(CSyncSocket& socket, const std::string& host, int port,
                   std::chrono::milliseconds limit) {
    // A blocking connect gives up when the send time-out expires.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    socket.SetSendTimeout(static_cast<int>(std::max<long long>(1, seconds)));
    const bool connected = socket.Connect(host, port);
    socket.SetSendTimeout(0);
    return connected;
}

std::string SocketErrorText(int code) {
    return "error " + std::to_string(code);
}

HopResult CheckServices(CheckContext& context) {
    int running = 0;
    std::string cause, fix;
    for (const ServiceName& name : kServices) {
        std::string problem = NotRunning(context, name);
        if (problem.empty()) {
            ++running;
        } else if (cause.empty()) {
            cause = std::move(problem);
            fix = Format(kTextFixNotRunning, name.service);
        }
    }
    struct Listener {
        const char* service;
        const char* file;
        const CheckEndpoint& endpoint;
        bool& listens;
    };
    const Listener listeners[] = {{"Hollin", "hollin.cfg", context.smtp, context.hollinListens},
                                  {"Pellar", "pellar.cfg", context.pop3, context.pellarListens}};
    for (const Listener& listener : listeners) {
        const int error = ConnectError(listener.endpoint, context.options.networkLimit);
        listener.listens = error == 0;
        if (listener.listens || !cause.empty()) continue;
        cause = Format(kTextCauseNotListening, listener.service, listener.endpoint.Text(),
                       listener.file, SocketErrorText(error));
        fix = Format(kTextFixNotListening, listener.service, listener.file);
    }
    const std::string figure = Format(kTextFigureServices, running,
                                      int{context.hollinListens} + int{context.pellarListens});
    if (!cause.empty()) return HopFailed(Hop::Services, figure, cause, fix);
    return HopOk(Hop::Services, figure);
}

}  // namespace qv::setup
