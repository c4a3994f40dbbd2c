// CSmtpSender: commands, whole-reply reading and the send loop of the SMTP client.
#include "SmtpSender.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Output.h"
#include "SendleTexts.h"
#include "SmtpReply.h"
#include "net/WireText.h"
#include "text/TextCase.h"

namespace qv::sendle {

namespace {

// Each Fill asks for at most this many bytes, so a longer reply is gathered over several rounds of
// ReadOneReply. SendAll hands the socket at most kSendBlock bytes per call, and each call gets its
// own wait.
constexpr std::size_t kReceiveSize = 1024;
constexpr std::size_t kSendBlock = std::size_t{64} * 1024;
constexpr std::size_t kHostNameSize = 256;

using Clock = std::chrono::steady_clock;

// The defaults build the HELO command, and Ehlo passes the EHLO pair. If gethostname fails, the
// fixed text without a name is used. The buffer is zero-filled and gethostname is given one byte
// less than its size, so a truncated name still ends in NUL.
std::string HeloCommand(const char* withName = kCommandHelo,
                        const char* withoutName = kCommandHeloLocalhost) {
    char name[kHostNameSize] = {};
    if (gethostname(name, sizeof name - 1) != 0) return withoutName;
    return Format(withName, name);
}

// Rounds up to whole seconds, with at least 1: 1 ms gives 1, 1500 ms gives 2, and 0 ms gives 1.
int Seconds(Milliseconds limit) {
    return static_cast<int>(std::max<long long>(1, (limit.count() + 999) / 1000));
}

}  // namespace

CSmtpSender::CSmtpSender(CSmtpTimeouts timeouts) : timeouts_(timeouts) {
    CreateAndBind(0, SOCK_STREAM);
}

// Bytes that TLS has already decrypted and buffered do not show on the socket, so poll could wait
// for them in vain. When poll is interrupted by a signal, it is restarted with the time still
// left, not the whole limit, and the cap keeps that time within int.
bool CSmtpSender::WaitFor(short events, Milliseconds limit) const {
    if ((events & POLLIN) != 0 && HasTlsPending()) return true;
    pollfd entry{Handle(), events, 0};
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const int ready =
            poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The buffer is scanned before any wait, because one read may have brought more than one reply. A
// single deadline covers all rounds, so many small reads cannot stretch the limit.
int CSmtpSender::ReadOneReply(Milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (const ReplyScan reply = ScanReply(buffer_.Pending()); reply.length != 0) {
            lastReply_.assign(buffer_.Pending().substr(0, reply.length));
            buffer_.Consume(reply.length);
            return reply.wellFormed ? ReplyCode(lastReply_) : 0;
        }
        // This is checked before the next Fill, so the buffer grows at most one receive beyond
        // kMaxReplyBytes, and lastReply_ keeps its earlier text.
        if (buffer_.Pending().size() > kMaxReplyBytes) return 0;
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        // When the deadline has already passed, left is zero or negative and WaitFor fails at
        // once.
        if (!WaitFor(POLLIN, left)) return 0;
        switch (buffer_.Fill(kReceiveSize)) {
            case ReadStatus::Ok:
                break;
            case ReadStatus::Closed:
                // A reply cut off by the close is shown as it arrived but never counts.
                lastReply_.assign(buffer_.Pending());
                buffer_.Consume(lastReply_.size());
                return 0;
            // Any other read status gives 0 and leaves both the buffer and lastReply_ as they
            // were.
            default:
                return 0;
        }
    }
}

// With MSG_DONTWAIT only WaitFor ever waits. A partial send drops only what was taken: if 20000
// bytes of a 65536-byte block are sent, the next round starts at byte 20000. EAGAIN after POLLOUT
// simply waits again. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
CSmtpSender::SendStatus CSmtpSender::SendAll(std::string_view bytes, Milliseconds perBlock,
                                             bool more) {
    while (!bytes.empty()) {
        if (!WaitFor(POLLOUT, perBlock)) return SendStatus::TimedOut;
        const std::size_t block = std::min(bytes.size(), kSendBlock);
        const ssize_t sent =
            Send(bytes.data(), block, MSG_DONTWAIT | MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return SendStatus::Failed;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return SendStatus::Sent;
}

bool CSmtpSender::Command(const std::string& text, int accepted, int alsoOk) {
    // After a send error the server may still have said why (a reply before it closed).
    if (SendAll(text, timeouts_.command) == SendStatus::TimedOut) return false;
    const int code = ReadReply(timeouts_.command);
    // A well-formed reply starts with three digits, so its code is never negative and the default
    // -1 never matches.
    return code == accepted || (alsoOk >= 0 && code == alsoOk);
}

bool CSmtpSender::Helo() {
    return Command(HeloCommand(), 250);
}

// The caller gets the code itself, and lastReply_ keeps the EHLO reply for OffersStartTls.
int CSmtpSender::Ehlo() {
    if (SendAll(HeloCommand(kCommandEhlo, kCommandEhloLocalhost), timeouts_.command) ==
        SendStatus::TimedOut) {
        return 0;
    }
    return ReadReply(timeouts_.command);
}

bool CSmtpSender::OffersStartTls() const {
    std::string_view rest = lastReply_;
    while (!rest.empty()) {
        // The end is just past the next LF, or the rest of the reply when it has none.
        const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        // A line counts only when it is four characters and then STARTTLS in any case:
        // "250-starttls\r\n" trims to 12 characters and matches, while "250-STARTTLS X" has 14 and
        // does not.
        if (line.size() == 12 && EqualsNoCase(line.substr(4), "STARTTLS")) return true;
    }
    return false;
}

int CSmtpSender::RequestTls() {
    if (SendAll(kCommandStartTls, timeouts_.command) == SendStatus::TimedOut) return 0;
    return ReadReply(timeouts_.command);
}

bool CSmtpSender::StartTls(std::shared_ptr<const CTlsContext> context, const std::string& hostName,
                           std::string& reason) {
    // The handshake and every later read and write wait no longer than a command may.
    SetReceiveTimeout(Seconds(timeouts_.command));
    SetSendTimeout(Seconds(timeouts_.dataBlock));
    // Bytes received in plain text before the handshake are dropped, so none are read as if they
    // had come over TLS.
    buffer_.Consume(buffer_.Pending().size());
    return StartClientTls(std::move(context), hostName, reason);
}

bool CSmtpSender::MailFrom(const std::string& address) {
    return Command(Format(kCommandMailFrom, address), 250);
}

bool CSmtpSender::RcptTo(const std::string& address) {
    return Command(Format(kCommandRcptTo, address), 250, 251);
}

bool CSmtpSender::Data(std::string_view message, std::string_view field) {
    if (!Command(kCommandData, 354)) return false;
    // With `more`, the field waits to leave in the same segment as the start of the message.
    if (SendAll(field, timeouts_.dataBlock, true) == SendStatus::TimedOut) return false;
    // A stored bare LF before a "." goes out as a line end of its own with the dot doubled,
    // so no peer can see the end of the data, or commands, inside the message.
    const CWireText wire(message);
    if (SendAll(wire.View(), timeouts_.dataBlock) == SendStatus::TimedOut) return false;
    // The reply after the end of the message may take dataEnd, which is longer than a command may.
    return ReadReply(timeouts_.dataEnd) == 250;
}

bool CSmtpSender::Reset() {
    return Command(kCommandReset, 250);
}

bool CSmtpSender::Quit() {
    return Command(kCommandQuit, 221);
}

void CSmtpSender::PrintReply() const {
    Print(lastReply_);
}

void CSmtpSender::PrintReplyAlert() const {
    Print(kTextAlert);
    Print(lastReply_);
}

}  // namespace qv::sendle
