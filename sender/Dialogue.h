// The two SMTP dialogues: many files to one server, and one message to its mail exchanger.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Dkim.h"
#include "MailFile.h"
#include "SendleConfig.h"
#include "SmtpSender.h"

namespace qv::sendle {

// Whether the dialogue asks for TLS: not at all (HELO, as always), when the server offers
// STARTTLS, or as a condition for sending.
enum class TlsPolicy { Off, Opportunistic, Required };

// What the command line says about sending.
struct CSendOptions {
    int port = 25;
    bool bounce = false;   // empty sender
    bool keep = false;     // do not delete sent files
    bool console = false;  // the one message comes from standard input; nothing is deleted
    std::optional<std::string> sender;     // -f
    std::optional<std::string> recipient;  // -t
    CSmtpTimeouts timeouts;
    CSendleConfig config;                       // "sendle.cfg"
    std::shared_ptr<const CDkimSigner> signer;  // when messages are signed
    TlsPolicy tls = TlsPolicy::Off;
};

// How one attempt to send a message ended, for the fallback to the next exchanger and for
// the bounce.
struct CAttemptReport {
    bool delivered = false;  // the message was accepted (the file is gone unless kept)
    int code = 0;            // the reply that failed the attempt; 0 when none was read
    std::string reply;       // its text
    std::string exchanger;   // where the attempt went

    bool Permanent() const { return code >= 500 && code <= 599; }
};

// Writes the text for a WinSock-style error code ("Unknown error.\n" for codes not listed).
void PrintSocketError(int code);

// One connection carries every file of the list; a refused message is reset and skipped.
// Returns 0 (QUIT accepted), 3 (no connection), 5 (greeting, HELO or QUIT refused) or 7 (a
// file could not be loaded, or the server could not be reset).
int SendToServer(const std::string& server, std::deque<std::string> files,
                 const CSendOptions& options);

// A loaded mail to its exchanger; any refusal ends the dialogue with QUIT. Returns 0, 2, 3 or
// 5; `report` says how it ended.
int SendToMx(const std::string& exchanger, COutgoingMail& mail, const CSendOptions& options,
             CAttemptReport& report);

}  // namespace qv::sendle
