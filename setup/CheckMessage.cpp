// Hops 3 to 5 of the installation check: a test message to admin handed to Hollin, found in
// admin's mailbox, fetched from Pellar and deleted; and its removal wherever it stopped.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "CheckHops.h"
#include "CheckTexts.h"
#include "SmtpSender.h"
#include "accounts/AccountList.h"
#include "net/ConnectionBuffer.h"
#include "net/LocalHostName.h"
#include "store/Directory.h"
#include "store/LockedFile.h"
#include "text/Atoi.h"
#include "text/Format.h"

namespace qv::setup {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The test message is sent to and fetched as this account.
constexpr const char* kAdmin = "admin";
// HookFigure mentions this file when it exists in admin's directory.
constexpr const char* kHookName = "newmail.cmd";
// Only directory entries ending in this suffix are read as message files.
constexpr const char* kMessageSuffix = ".eml";
// CheckDelivery rereads admin's directory at this interval until deliveryLimit has passed.
constexpr milliseconds kPollInterval{200};
// Bounds the POP3 search to the newest messages. With 120 messages, RETR runs from 120 down to 71.
constexpr int kMaxMessagesSearched = 50;

// Measured on the steady clock, so wall-clock changes do not affect it. The result is truncated to
// whole milliseconds in an int.
int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - since).count());
}

// Uses the first domain, so callers must make sure `domains` is not empty, as CheckSmtpIn does.
std::string AdminAddress(const CheckContext& context) {
    return std::string(kAdmin) + "@" + context.domains.front();
}

// A name no other message carries: the process and the moment.
std::string NewToken() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // For process 4242 this gives "qvcheck-4242-" followed by milliseconds since the epoch.
    return Format("qvcheck-%d-%lld", static_cast<int>(getpid()),
                  static_cast<long long>(std::chrono::duration_cast<milliseconds>(now).count()));
}

// The test message; its dot line shows that stuffing is done and undone on the way.
std::string TestMessage(const std::string& address, const std::string& token,
                        const std::string& domain) {
    // The token appears in both Subject and Message-ID, which is what FindMessage and the POP3
    // search look for.
    return "From: <" + address + ">\r\nTo: <" + address + ">\r\nSubject: Installation check " +
           token + "\r\nMessage-ID: <" + token + "@" + domain +
           ">\r\n\r\nThis message was sent by setup --check; the check removes it again.\r\n"
           ".A line that begins with a dot.\r\n";
}

// getline splits on LF and leaves each CR in place, so adding "\n" restores CR LF. A leading dot
// is doubled, turning ".A line" into "..A line". The appended ".\r\n" is the line that ends SMTP
// DATA.
std::string DotStuffed(const std::string& message) {
    std::string stuffed;
    std::istringstream lines(message);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '.') stuffed += '.';
        stuffed += line + "\n";
    }
    return stuffed + ".\r\n";
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

bool HasSuffix(const std::string& name, const std::string& suffix) {
    // The name must be strictly longer than the suffix, so an entry named only ".eml" is not a
    // message.
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The message file in `dir` that carries the token; files read once without it are
// remembered in `seen` and not read again.
std::string FindMessage(const std::string& dir, const std::string& token,
                        std::set<std::string>* seen = nullptr) {
    const DirHandle handle = OpenDirectory(dir);
    // An unreadable directory gives the same empty result as a missing message.
    if (!handle) return {};
    while (const dirent* entry = readdir(handle.get())) {
        const std::string name = entry->d_name;
        if (!HasSuffix(name, kMessageSuffix) || (seen != nullptr && seen->count(name) != 0)) {
            continue;
        }
        std::string data;
        // Files that cannot be read under a shared lock are not added to `seen`, so the next poll
        // tries them again.
        if (!ReadLockedFile(JoinPath(dir, name), ShareMode::Shared, data, nullptr)) continue;
        if (data.find(token) != data.npos) return JoinPath(dir, name);
        // Only files read without the token are remembered, so later polls read only files not yet
        // seen.
        if (seen != nullptr) seen->insert(name);
    }
    return {};
}

// Deletes a message file while holding its lock, so that no program is reading it then.
void RemoveMessageFile(const std::string& path) {
    CLockedFile lock;
    // If the exclusive lock cannot be taken, the file is left in place.
    if (lock.OpenForRead(path, ShareMode::Exclusive, nullptr)) unlink(path.c_str());
}

std::string HookFigure(const std::string& adminDir, std::string figure) {
    const std::string hook = JoinPath(adminDir, kHookName);
    struct stat info {};
    // Any entry at the hook path counts, whatever its type.
    if (stat(hook.c_str(), &info) != 0) return figure;
    return Format(kTextFigureHook, figure, hook);
}

// A POP3 conversation: status lines and multi-line answers with a time limit on each read.
class CPop3Client {
  public:
    explicit CPop3Client(milliseconds limit) : limit_(limit) {}

    int Connect(const CheckEndpoint& endpoint) {
        // The receive timeout is in whole seconds, at least one: 2500 ms gives 2 s, and 300 ms
        // gives 1 s.
        const int seconds = static_cast<int>(std::max<long long>(1, limit_.count() / 1000));
        if (!socket_.Create(SOCK_STREAM) ||
            !ConnectWithin(socket_, endpoint.address, endpoint.port, limit_) ||
            !socket_.SetReceiveTimeout(seconds)) {
            // Returns the socket error code, with 0 for success, which lets CheckPop3Out test the
            // result with a plain if.
            return socket_.LastError();
        }
        return 0;
    }
    bool ReadReply() {
        // A failed read clears the last line, so the reply counts as a failure and LastLine shows
        // empty text.
        if (buffer_.ReadLine(lastLine_) != ReadStatus::Ok) lastLine_.clear();
        return lastLine_.rfind("+OK", 0) == 0;
    }
    // Sends one command with CR LF and reads its single status line. It fails on a send error or
    // any reply not starting with "+OK".
    bool Command(const std::string& text) { return socket_.Send(text + "\r\n") > 0 && ReadReply(); }
    // The lines of a multi-line answer up to its "." line, with the stuffed dots removed.
    bool ReadLines(std::vector<std::string>& lines) {
        std::string line;
        for (;;) {
            const ReadStatus status = buffer_.ReadLine(line);
            // An over-long line is dropped and reading goes on, so it is missing from `lines`.
            if (status == ReadStatus::TooLong) continue;  // another message's long line
            if (status != ReadStatus::Ok) return false;
            if (line == ".") return true;
            // A stuffed line "..x" is returned as ".x".
            lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
        }
    }
    const std::string& LastLine() const { return lastLine_; }

  private:
    milliseconds limit_;
    CSyncSocket socket_;
    CConnectionBuffer buffer_{socket_};
    std::string lastLine_;
};

std::vector<std::string> SplitLines(const std::string& text) {
    // "a\r\nb\r\n" gives {"a", "b"}.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(Trimmed(line));
    return lines;
}

// The fetched message holds every header line sent and ends with the body sent.
bool SameMessage(const std::vector<std::string>& sent, const std::vector<std::string>& fetched) {
    // The sent headers are the lines before the first blank line. Each must appear somewhere among
    // the fetched headers, in any order, so headers added by the server do not matter.
    const auto blank = std::find(sent.begin(), sent.end(), std::string());
    const auto fetchedBlank = std::find(fetched.begin(), fetched.end(), std::string());
    for (auto header = sent.begin(); header != blank; ++header) {
        if (std::find(fetched.begin(), fetchedBlank, *header) == fetchedBlank) return false;
    }
    // The body length includes the blank separator. With a blank line and two body lines sent, the
    // last three fetched lines must equal them. With no blank line sent, the length is zero and
    // only headers are compared.
    const auto bodyLength = sent.end() - blank;
    if (fetched.end() - fetchedBlank < bodyLength) return false;
    return std::equal(blank, sent.end(), fetched.end() - bodyLength);
}

// Server replies in a cause are shown up to their first NUL byte (c_str()).
HopResult Pop3Failure(const char* step, const CPop3Client& client, int started,
                      const char* fix = kTextFixPop3Reply) {
    // The figure is the elapsed milliseconds passed in by the caller.
    return HopFailed(Hop::Pop3Out, Format(kTextFigureElapsed, started),
                     Format(kTextCausePop3Reply, step, client.LastLine().c_str()), fix);
}

}  // namespace

// Sets token and sentMessage only after DATA is accepted. If this hop fails, CheckDelivery skips
// and RemoveTestMessage does nothing.
HopResult CheckSmtpIn(CheckContext& context) {
    if (!context.hollinListens) return HopSkipped(Hop::SmtpIn, kTextSkipHollinDown);
    if (context.domains.empty()) return HopSkipped(Hop::SmtpIn, kTextSkipNoDomain);
    const std::string address = AdminAddress(context);
    const std::string token = NewToken();
    const std::string message = TestMessage(address, token, context.domains.front());
    const milliseconds limit = context.options.networkLimit;
    sendle::CSmtpSender smtp({limit, limit, limit, limit});
    const auto start = Clock::now();
    if (!ConnectWithin(smtp, context.smtp.address, context.smtp.port, limit)) {
        return HopFailed(
            Hop::SmtpIn, context.smtp.Text(),
            Format(kTextCauseSmtpConnect, context.smtp.Text(), SocketErrorText(smtp.LastError())),
            kTextFixSmtpConnect);
    }
    const std::string ehlo = "EHLO " + LocalCanonicalHostName() + "\r\n";
    // Steps run in order, and the first one returning false names the failing step in the cause.
    // The greeting must be 220, and the EHLO reply must be 250.
    const std::pair<const char*, std::function<bool()>> steps[] = {
        {kTextStepConnection, [&] { return smtp.ReadGreeting() == 220; }},
        {"EHLO", [&] { return smtp.Send(ehlo) > 0 && smtp.ReadReply(limit) == 250; }},
        {"MAIL", [&] { return smtp.MailFrom(address); }},
        {"RCPT", [&] { return smtp.RcptTo(address); }},
        {"DATA", [&] { return smtp.Data(DotStuffed(message)); }},
    };
    for (const auto& [name, step] : steps) {
        if (step()) continue;
        return HopFailed(Hop::SmtpIn, context.smtp.Text(),
                         Format(kTextCauseSmtpReply, name, Trimmed(smtp.LastReply()).c_str()),
                         kTextFixSmtpReply);
    }
    context.token = token;
    context.sentMessage = message;
    // The QUIT result is not checked, since the message was already accepted.
    smtp.Quit();
    return HopOk(Hop::SmtpIn, Format(kTextFigureSmtpIn, context.smtp.Text(), ElapsedMs(start)));
}

HopResult CheckDelivery(CheckContext& context) {
    if (context.token.empty()) return HopSkipped(Hop::Delivery, kTextSkipNoMessage);
    const std::string adminDir = AccountDirectory(context.spoolDir, kAdmin);
    const auto start = Clock::now();
    std::set<std::string> seen;
    for (;;) {
        // `seen` carries over across polls, so files already read without the token are not read
        // again.
        context.deliveredPath = FindMessage(adminDir, context.token, &seen);
        if (!context.deliveredPath.empty()) break;
        if (Clock::now() - start >= context.options.deliveryLimit) {
            // Whole seconds, truncated.
            const int waited = ElapsedMs(start) / 1000;
            // When time is up, the queue is searched without `seen`. A message still queued gets a
            // different cause than one found nowhere, which points to the error directory.
            if (!FindMessage(context.queueDir, context.token).empty()) {
                return HopFailed(Hop::Delivery, Format(kTextFigureNotDelivered, waited),
                                 Format(kTextCauseStillQueued, context.queueDir),
                                 kTextFixStillQueued);
            }
            return HopFailed(Hop::Delivery, Format(kTextFigureNotDelivered, waited),
                             Format(kTextCauseNotFound, context.errorDir), kTextFixNotFound);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return HopOk(Hop::Delivery,
                 HookFigure(adminDir, Format(kTextFigureDelivered, adminDir, ElapsedMs(start))));
}

HopResult CheckPop3Out(CheckContext& context) {
    if (context.deliveredPath.empty()) return HopSkipped(Hop::Pop3Out, kTextSkipNotDelivered);
    if (!context.pellarListens) return HopSkipped(Hop::Pop3Out, kTextSkipPellarDown);
    if (!context.options.password) return HopSkipped(Hop::Pop3Out, kTextSkipNoPassword);
    CPop3Client pop(context.options.networkLimit);
    const auto start = Clock::now();
    if (const int error = pop.Connect(context.pop3)) {
        return HopFailed(Hop::Pop3Out, context.pop3.Text(),
                         Format(kTextCausePop3Connect, context.pop3.Text(), SocketErrorText(error)),
                         kTextFixPop3Connect);
    }
    if (!pop.ReadReply()) return Pop3Failure(kTextStepConnection, pop, ElapsedMs(start));
    if (!pop.Command(std::string("USER ") + kAdmin)) {
        return Pop3Failure("USER", pop, ElapsedMs(start), kTextFixPop3Login);
    }
    if (!pop.Command("PASS " + *context.options.password)) {
        return Pop3Failure("PASS", pop, ElapsedMs(start), kTextFixPop3Login);
    }
    if (!pop.Command("STAT")) return Pop3Failure("STAT", pop, ElapsedMs(start));
    // substr(3) drops "+OK", so the parsed text starts at the count, as in "+OK 3 1200".
    const int count = AtoiInt(std::string_view(pop.LastLine()).substr(3));
    int found = 0;
    std::vector<std::string> lines;
    // Searches newest first, and the first message carrying the token wins.
    for (int number = count; number >= 1 && number > count - kMaxMessagesSearched; --number) {
        lines.clear();
        if (!pop.Command(Format("RETR %d", number)) || !pop.ReadLines(lines)) {
            return Pop3Failure("RETR", pop, ElapsedMs(start));
        }
        const auto carries = [&](const std::string& line) {
            return line.find(context.token) != line.npos;
        };
        // On a match, `lines` keeps that message for SameMessage below.
        if (std::any_of(lines.begin(), lines.end(), carries)) {
            found = number;
            break;
        }
    }
    const std::string figure = Format(kTextFigureSearched, count, ElapsedMs(start));
    if (found == 0)
        return HopFailed(Hop::Pop3Out, figure, kTextCausePop3Missing, kTextFixPop3Content);
    if (!SameMessage(SplitLines(context.sentMessage), lines)) {
        return HopFailed(Hop::Pop3Out, figure, kTextCausePop3Differs, kTextFixPop3Content);
    }
    // Under POP3, a message marked by DELE is removed when QUIT ends the session, so both replies
    // must succeed.
    if (!pop.Command(Format("DELE %d", found))) return Pop3Failure("DELE", pop, ElapsedMs(start));
    if (!pop.Command("QUIT")) return Pop3Failure("QUIT", pop, ElapsedMs(start));
    return HopOk(Hop::Pop3Out, Format(kTextFigurePop3, found, count, ElapsedMs(start)));
}

void RemoveTestMessage(const CheckContext& context) {
    if (context.token.empty()) return;
    const std::string adminDir = AccountDirectory(context.spoolDir, kAdmin);
    // The queue is cleaned first, then admin's mailbox, in case the message stopped in either
    // place.
    for (const std::string& dir : {context.queueDir, adminDir}) {
        for (std::string path = FindMessage(dir, context.token); !path.empty();
             path = FindMessage(dir, context.token)) {
            const std::string before = path;
            RemoveMessageFile(path);
            // If the same file is found again after removal, it was locked and is left alone,
            // which prevents an endless loop. A different path means the loop continues.
            if (FindMessage(dir, context.token) == before) break;  // locked: leave it
        }
    }
}

}  // namespace qv::setup
