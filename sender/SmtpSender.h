// CSmtpSender: the client side of one SMTP connection, with whole replies and time-outs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "ConnectionBuffer.h"
#include "SyncSocket.h"
#include "TlsChannel.h"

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
    // over-long reply), in which case the last reply keeps its previous text. A closed
    // connection gives the bytes that arrived before the close (often none).
    int ReadReply(Milliseconds limit);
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
    // "DATA", then after 354 the whole message (which already ends in CR LF "." CR LF).
    bool Data(std::string_view message);
    bool Reset();
    bool Quit();

    void PrintReply() const;
    void PrintReplyAlert() const;
    const std::string& LastReply() const { return lastReply_; }

  private:
    // Sends the command and reads the reply; true when the code is `accepted` (or `alsoOk`).
    bool Command(const std::string& text, int accepted, int alsoOk = -1);
    enum class SendStatus { Sent, Failed, TimedOut };
    // Sends all bytes, waiting at most `perBlock` for the connection to take each block.
    SendStatus SendAll(std::string_view bytes, Milliseconds perBlock);
    // Waits until the socket is readable (POLLIN) or writable (POLLOUT), or the time is up.
    bool WaitFor(short events, Milliseconds limit) const;

    CSmtpTimeouts timeouts_;
    CConnectionBuffer buffer_{*this};
    std::string lastReply_;
};

}  // namespace qv::sendle
