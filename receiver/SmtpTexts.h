// Every reply and log text of the SMTP receiver, in one place. Replies carry their CR LF;
// the "%s" and "%d" places are filled by qv::Format.
#pragma once

namespace qv::hollin {

// Identity.
inline constexpr const char* kServiceName = "Hollin";
// Fills the second place of kReplyGreeting, between the local host name and the formatted version,
// as Greet builds it.
inline constexpr const char* kDisplayName = "Quorvane SMTP Server";
inline constexpr const char* kProgramName = "hollin";
inline constexpr const char* kConfigFileName = "hollin.cfg";

// Start-up and stop (log).
inline constexpr const char* kLogNoUserList = "couldn't creat user-list";
inline constexpr const char* kLogNoDomains = "couldn't load 'domains'-file";
inline constexpr const char* kLogNoAliases = "couldn't load 'aliases'-file";
inline constexpr const char* kLogNoBlocklist = "couldn't load 'blocklist'-file";
// The first place takes the interface text, the second the port as a number.
inline constexpr const char* kLogSetupFailed =
    "could not set up listening socket on interface '%s' port %d";
inline constexpr const char* kLogListenFailed = "could not let socket listen";

// List reloads in the accept loop (log).
inline constexpr const char* kLogReloadUsers = "couldn't reload user-list";
inline constexpr const char* kLogReloadDomains = "couldn't reload 'domains'-file";
inline constexpr const char* kLogReloadAliases = "couldn't reload 'aliases'-file";
inline constexpr const char* kLogReloadBlocklist = "couldn't reload 'blocklist'-file";

// Session (log).
inline constexpr const char* kLogSendFailed = "socket error while sending protocol answer";
// Greet fills it with the peer address and port after the 520 reply has been sent.
inline constexpr const char* kLogNotAllowed = "connection from %s port %d not allowed";
// Helo fills the places with the peer's looked-up host name, its address, its port and the HELO
// argument with control characters replaced. kLogEhlo takes the same four values from Ehlo.
inline constexpr const char* kLogHelo = "SMTP-host %s [%s:%d] identified itself as %s";
inline constexpr const char* kLogEhlo = "ESMTP-host %s [%s:%d] identified itself as %s";
inline constexpr const char* kLogTerminated = "connection from %s port %d terminated";
// Named in the command table as MAIL's out-of-memory log. Dispatch writes it before queueing
// kReplyNoStorage, and kLogRecipientNoMemory plays the same part for RCPT.
inline constexpr const char* kLogSenderNoMemory = "not enough memory to filter plain mail address";
inline constexpr const char* kLogRecipientNoMemory =
    "not enough memory to add mail address to recipients";
inline constexpr const char* kLogReceiveFailed = "receiving mail failed";
// The DATA and BDAT readers (log).
inline constexpr const char* kLogDataReceiveError = "socket error while receiving DATA";
inline constexpr const char* kLogDataClosed = "no data received";
inline constexpr const char* kLogDataNoMemory = "not enough memory to receive mail";
inline constexpr const char* kLogTooBig = "writing mail failed: exceeded storage allocation";
inline constexpr const char* kLogStoreFailed = "writing mail failed: insufficient system storage";
inline constexpr const char* kLogCouldNotWrite = "couldn't write <%s> from <%s> to <%s>";
inline constexpr const char* kLogAccepted = "mail <%s> from <%s> to <%s> accepted";

// Greeting and simple commands (replies).
inline constexpr const char* kReplyNoAccess = "520 sorry, you have no access\r\n";
inline constexpr const char* kReplyGreeting = "220 %s %s Version %s\r\n";  // host, product, version
// The place takes the verb exactly as the client typed it. Dispatch uses this for verbs missing
// from the table, and StartTls uses it when no TLS context is set up.
inline constexpr const char* kReplyNotImplemented = "502 command %s not implemented\r\n";
// Queued by Run for a line the reader reports as too long; no command runs for that line.
inline constexpr const char* kReplyLineTooLong = "500 line too long\r\n";
inline constexpr const char* kReplyBadSequence = "503 bad sequence of commands\r\n";
// Queued when HELO follows EHLO; kReplyEhloTwice is queued when EHLO follows EHLO.
inline constexpr const char* kReplyHeloTwice = "503 subsequent HELO commands not possible\r\n";
inline constexpr const char* kReplyEhloTwice = "503 subsequent EHLO commands not possible\r\n";
// Also the table's refusal for AUTH before EHLO, and Ehlo's answer when HELO came first.
inline constexpr const char* kReplyEhloNotImplemented = "502 command EHLO not implemented\r\n";
inline constexpr const char* kReplyHelo = "250 %s welcome %s [%s]\r\n";
// The dash marks a continued reply. Ehlo appends the extension lines, whose last line starts with
// "250 " and so closes the reply.
inline constexpr const char* kReplyEhloFirst = "250-%s welcome %s [%s]\r\n";
// EhloExtensions cuts this text at each LF and drops the lines starting with kReplyEhloAuthPrefix
// where AUTH is not allowed. It also puts kReplyEhloStartTls before the final line, so "250 HELP"
// has to stay last.
inline constexpr const char* kReplyEhloExtensions =
    "250-AUTH=LOGIN\r\n"
    "250-AUTH LOGIN PLAIN\r\n"
    "250-CHUNKING\r\n"
    "250 HELP\r\n";
// Help sends this, then one of the three state lines, then kReplyHelpLast, the only one with a
// space after the code, which closes the 214 reply.
inline constexpr const char* kReplyHelpFirst =
    "214-you may now use one of the following commands:\r\n";
inline constexpr const char* kReplyHelpConnected = "214-EHLO HELO HELP NOOP QUIT RSET\r\n";
inline constexpr const char* kReplyHelpGreeted = "214-AUTH HELP MAIL NOOP QUIT RSET\r\n";
inline constexpr const char* kReplyHelpSenderGiven = "214-DATA HELP NOOP QUIT RCPT RSET\r\n";
inline constexpr const char* kReplyHelpLast = "214 end of help\r\n";
inline constexpr const char* kReplyNoop = "250 server ready\r\n";
inline constexpr const char* kReplyReset = "250 server reset\r\n";
inline constexpr const char* kReplyGoodbye = "221 goodbye\r\n";
// Dispatch's reply whenever a handler throws std::bad_alloc; the session continues afterwards.
inline constexpr const char* kReplyNoStorage =
    "452 requested action aborted: insufficient system storage\r\n";

// MAIL and RCPT (replies).
inline constexpr const char* kReplySenderNotValid = "550 sender not valid\r\n";
inline constexpr const char* kReplySenderBlocked = "550 sender <%s> is blocked\r\n";
inline constexpr const char* kReplySenderOk = "250 sender <%s> ok\r\n";
inline constexpr const char* kReplyTooManyRecipients = "552 too many recipients\r\n";
inline constexpr const char* kReplyRecipientNotFound = "550 recipient <%s> not found\r\n";
inline constexpr const char* kReplyRecipientOk = "250 recipient <%s> ok\r\n";
inline constexpr const char* kReplyWillForward = "251 recipient <%s> not local, will forward\r\n";
inline constexpr const char* kReplyAlt251 = "%s\r\n";
inline constexpr const char* kReplyRelayDenied = "550 relaying not allowed\r\n";

// AUTH LOGIN and PLAIN (replies; the prompts are sent base64-encoded, PLAIN's is empty).
inline constexpr const char* kReplyAuthTwice = "503 subsequent AUTH commands not possible\r\n";
inline constexpr const char* kReplyMechanism = "504 mechanism %s not supported\r\n";
// The place takes the prompt text, sent base64-encoded as the section comment says.
inline constexpr const char* kReplyAuthPrompt = "334 %s\r\n";
inline constexpr const char* kReplyPromptUsername = "Username:";
inline constexpr const char* kReplyPromptPassword = "Password:";
inline constexpr const char* kReplyPromptPlain = "";
inline constexpr const char* kReplyAuthOk = "235 authentication successful\r\n";
inline constexpr const char* kReplyAuthRejected = "535 authentication rejected\r\n";

// STARTTLS and the TLS requirement for AUTH (replies and log).
inline constexpr const char* kReplyEhloStartTls = "250-STARTTLS\r\n";
// Has no CR LF because it is a prefix tested with starts_with, and it matches both AUTH lines of
// kReplyEhloExtensions.
inline constexpr const char* kReplyEhloAuthPrefix = "250-AUTH";
// StartTls flushes this before the handshake, so the client reads it in clear text.
inline constexpr const char* kReplyStartTls = "220 Ready to start TLS\r\n";
// Sent when STARTTLS carries any argument at all.
inline constexpr const char* kReplyStartTlsSyntax = "501 Syntax error (no parameters allowed)\r\n";
inline constexpr const char* kReplyTlsActive = "503 TLS already active\r\n";
inline constexpr const char* kReplyEncryptionRequired =
    "538 encryption required for requested authentication mechanism\r\n";
// StartTls fills it with the peer address, the port, the TLS version and the cipher.
inline constexpr const char* kLogTlsStarted = "TLS started with %s port %d: %s %s";

// DATA, BDAT and ETRN (replies).
inline constexpr const char* kReplyNoRecipients = "554 no recipients specified\r\n";
// Code 354 asks for the message, which ends at a line holding a single dot.
inline constexpr const char* kReplyStartData =
    "354 ready to receive data, end with <CR><LF>.<CR><LF>\r\n";
inline constexpr const char* kReplyReceiveFailed =
    "451 requested action aborted: local error in processing\r\n";
inline constexpr const char* kReplyTooBig =
    "552 Requested mail action aborted: exceeded storage allocation\r\n";
inline constexpr const char* kReplyQueued = "250 mail accepted and queued for delievery\r\n";
inline constexpr const char* kReplyBdatNotImplemented = "502 command BDAT not implemented\r\n";
// The place takes a count of bytes as a number; kReplyChunkQueued takes the same count.
inline constexpr const char* kReplyChunkAccepted = "250 %d bytes accepted\r\n";
inline constexpr const char* kReplyChunkQueued =
    "250 %d bytes accepted and mail queued for delievery\r\n";
inline constexpr const char* kReplyEtrnNotImplemented = "502 command ETRN not implemented\r\n";
inline constexpr const char* kReplyEtrn = "250 ok, queuing for node <%s> started\r\n";

// Header texts of a queued message.
inline constexpr const char* kTextReceivedValue =
    "from %s (%s [%s])\r\n\tby %s with Quorvane SMTP Server Version %s\r\n\tfor <%s>; %s";
inline constexpr const char* kTextReceivedValueTls =
    "from %s (%s [%s])\r\n\tby %s with Quorvane SMTP Server Version %s\r\n\t(using %s with cipher "
    "%s)\r\n\tfor <%s>; %s";
// Folded the same way as the Received value; kTextIso88591Type differs only in its charset.
inline constexpr const char* kTextWindows1252Type = "text/plain;\r\n\tcharset=\"windows-1252\"";
inline constexpr const char* kTextIso88591Type = "text/plain;\r\n\tcharset=\"iso-8859-1\"";
inline constexpr const char* kTextAutoconvertedLine =
    "X-MIME-Autoconverted: from windows-1252 to iso-8859-1 by %s";
inline constexpr const char* kTextQuotedPrintable = "quoted-printable";

}  // namespace qv::hollin
