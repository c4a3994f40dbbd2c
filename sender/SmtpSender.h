// CSmtpSender: the client side of one SMTP connection, with whole replies and time-outs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "net/ConnectionBuffer.h"
#include "net/SyncSocket.h"
#include "tls/TlsChannel.h"

namespace qv::sendle {

using Milliseconds = std::chrono::milliseconds;

// How long each step may wait for the server. The defaults are the client time-outs the
// SMTP standard recommends, so a silent server cannot hold the run (and the local delivery
// that waits for it) for ever.
struct CSmtpTimeouts {
    Milliseconds greeting = std::chrono::minutes(5);
    Milliseconds command = std::chrono::minutes(5);    // HELO, MAIL, RCPT, DATA, RSET, QUIT
    Milliseconds dataBlock = std::chrono::minutes(3);  // each block of message bytes sent
    Milliseconds dataEnd = std::chrono::minutes(10);   // the reply after the message
};

class CSmtpSender : public CSyncSocket {
  public:
    // Creates the socket at once, bound to any local address and an ephemeral port.
    explicit CSmtpSender(CSmtpTimeouts timeouts = {});

    // Reads one whole reply; returns its code, or 0 when it cannot be read (error, time-out,
    // over-long reply), in which case the last reply keeps its previous text. A reply that
    // is not well formed (see ScanReply) and a connection closed before the reply ended give
    // 0 as well, with the bytes that arrived as the last reply (after a close often none).
    int ReadReply(Milliseconds limit) { return lastCode_ = ReadOneReply(limit); }
    int ReadGreeting() { return ReadReply(timeouts_.greeting); }

    bool Helo();
    // "EHLO" with the same name as HELO; the reply code.
    int Ehlo();
    // Whether the last reply (an EHLO reply) lists STARTTLS.
    bool OffersStartTls() const;
    // "STARTTLS"; the reply code (220: the handshake may start; 0: no reply).
    int RequestTls();
    // The handshake after RequestTls (the certificate checked against hostName when the
    // context verifies). False with a reason; the connection is then unusable.
    bool StartTls(std::shared_ptr<const CTlsContext> context, const std::string& hostName,
                  std::string& reason);
    bool MailFrom(const std::string& address);
    bool RcptTo(const std::string& address);
    // "DATA", then after 354 `field` (a header field to put first, or nothing) and the whole
    // message (which already ends in CR LF "." CR LF), with each stored bare LF that a "."
    // follows sent as CR LF and the dot doubled.
    bool Data(std::string_view message, std::string_view field = {});
    bool Reset();
    bool Quit();

    void PrintReply() const;
    void PrintReplyAlert() const;
    const std::string& LastReply() const { return lastReply_; }
    // The code ReadReply returned last (0: no reply could be read).
    int LastCode() const { return lastCode_; }

  private:
    int ReadOneReply(Milliseconds limit);
    // Sends the command and reads the reply; true when the code is `accepted` (or `alsoOk`).
    bool Command(const std::string& text, int accepted, int alsoOk = -1);
    enum class SendStatus { Sent, Failed, TimedOut };
    // Sends all bytes, waiting at most `perBlock` for the connection to take each block. With
    // `more`, the bytes wait for the next send to fill the segment (no small segment that
    // would stall on the peer's delayed acknowledgement).
    SendStatus SendAll(std::string_view bytes, Milliseconds perBlock, bool more = false);
    // Waits until the socket is readable (POLLIN) or writable (POLLOUT), or the time is up.
    bool WaitFor(short events, Milliseconds limit) const;

    CSmtpTimeouts timeouts_;
    CConnectionBuffer buffer_{*this};
    std::string lastReply_;
    int lastCode_ = 0;
};

}  // namespace qv::sendle
