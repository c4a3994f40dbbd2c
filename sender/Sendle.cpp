// Sendle's main sequence: which files go where, and the exit code of the run.
#include "Sendle.h"

#include <sys/socket.h>

#include <deque>

#include "CommandLine.h"
#include "Dialogue.h"
#include "ExitCodes.h"
#include "FilePattern.h"
#include "MailFile.h"
#include "MxSend.h"
#include "Output.h"
#include "SendleTexts.h"
#include "net/SyncSocket.h"
#include "service/Version.h"

namespace qv::sendle {

namespace {

// The stand-in for initialising the socket library: an IPv4 stream socket can be had.
bool SocketsAvailable() {
    CSyncSocket probe;
    // Only whether Create succeeds is used; the probe socket itself serves no further purpose.
    return probe.Create(SOCK_STREAM);
}

// The signer of this run, when the configuration asks for one and its key can be read.
std::shared_ptr<const CDkimSigner> LoadSigner(const CSendleConfig& config) {
    if (!config.Signs()) return nullptr;
    auto signer = std::make_shared<CDkimSigner>(config.dkimDomain, config.dkimSelector);
    // A key that cannot be read does not stop the run: the message below is written and no signer
    // is used.
    if (!signer->LoadKey(config.dkimKey)) {
        PrintF(kTextDkimKeyUnreadable, config.dkimKey);
        return nullptr;
    }
    return signer;
}

CSendOptions SendOptions(const CRunOptions& run) {
    CSendOptions send;
    send.port = run.port;
    send.bounce = run.bounce;
    send.keep = run.keep;
    send.console = run.consoleMode;
    send.config = LoadSendleConfig();
    send.signer = LoadSigner(send.config);
    if (run.tls) send.tls = run.tlsRequired ? TlsPolicy::Required : TlsPolicy::Opportunistic;
    // In console mode the sender and recipient from the command line are not passed on.
    if (!run.consoleMode) {
        send.sender = run.sender;
        send.recipient = run.recipient;
    }
    return send;
}

int SendAllToMx(const std::deque<std::string>& files, const CSendOptions& options) {
    // A single file returns its own exit code, so the caller sees why it failed; with several
    // files, any non-zero result collapses into kExitSomeMxFailed.
    if (files.size() == 1) return SendFileToMx(files.front(), options);
    bool anyFailed = false;
    for (const std::string& path : files) {
        if (SendFileToMx(path, options) != 0) anyFailed = true;
    }
    return anyFailed ? kExitSomeMxFailed : kExitSent;
}

}  // namespace

int RunSendle(const std::vector<std::string>& args) {
    const CRunOptions run = ParseCommandLine(args);
    if (!run.silent) PrintF(kTextBanner, FormatVersion(kSendleVersion));
    // The banner is written before this check, and usage is shown only once sockets are available.
    if (!SocketsAvailable()) {
        Print(kTextSocketInitFailed);
        return kExitNoSockets;
    }
    if (run.showUsage) {
        for (const char* line : kTextUsage) Print(line);
        return kExitUsage;
    }
    const CSendOptions options = SendOptions(run);
    // Console mode sends the console file and skips the file specification entirely.
    if (run.consoleMode) return SendToServer(run.server, {kConsoleFileName}, options);
    std::vector<std::string> found;
    if (!ExpandFileSpec(run.fileSpec, found)) {
        Print(kTextNoFilesFound);
        return kExitNoFiles;
    }
    const std::deque<std::string> files(found.begin(), found.end());
    // Each file goes to its recipient's exchangers; otherwise all files go to the one server named
    // on the command line.
    if (run.mxMode) return SendAllToMx(files, options);
    return SendToServer(run.server, files, options);
}

}  // namespace qv::sendle
