// Every text Sendle writes to standard output, and the commands it sends, in one place.
#pragma once

namespace qv::sendle {

// Banner ("%s" is the version "2.10.3333.1"; the rule line is 37 dashes).
inline constexpr const char* kTextBanner =
    "Quorvane SMTP Client Version %s\n-------------------------------------\n\n";

inline constexpr const char* kTextUsage[] = {
    ("Usage: SENDLE <server>|[-mx] <mailfile(s)> [-f <addr>] [-t <addr>] [-p <n>] [-b] [-k] "
     "[-s]\n\n"),
    "  <server>:\n",
    "      destination SMTP server to which the mail should be sent\n",
    "  <mailfile(s)>:\n",
    "      mailfile(s) which should be sent to the destination SMTP server\n",
    "  -mx:\n",
    "      specify instead of server to send each mail directly to its MX\n",
    "  -f <addr>:\n",
    "      use given address instead of sender-field in header\n",
    "  -t <addr>:\n",
    "      use given address instead of recipient-field in header\n",
    "  -p <n>:\n",
    "      specify another than the standard TCP-port 25 for SMTP\n",
    "  -b:\n",
    "      bounce, keep MAIL From: <> empty\n",
    "  -k:\n",
    "      don't delete mailfile after sending\n",
    "  -s:\n",
    "      run silent, don't show product and version information\n",
};

// Main sequence.
inline constexpr const char* kTextSocketInitFailed = "\aError: could not initialize sockets\n";
// DkimKey names a file that is not a readable RSA private key in PEM form ("%s").
inline constexpr const char* kTextDkimKeyUnreadable =
    "\aerror: DKIM key \"%s\" could not be read, messages are sent unsigned\n";
inline constexpr const char* kTextNoFilesFound = "\aError: no files found\n";

// File specification.
inline constexpr const char* kTextSpecNotMatched = "File specification that could not be matched\n";
inline constexpr const char* kTextSpecInvalid = "Invalid filename specification\n";
inline constexpr const char* kTextSpecUnknownError = "Unknown error\n";

// Loading a message file ("%s" is the path).
inline constexpr const char* kTextCouldNotOpen = "ERR: could not open file \"%s\"\n";
inline constexpr const char* kTextNoReceiver = "ERR: no receiver specified\n";
// An envelope address that holds a control character is never sent ("%s" is one of the
// two words below).
inline constexpr const char* kTextControlInAddress = "ERR: control character in %s address\n";
inline constexpr const char* kTextSenderWord = "sender";
inline constexpr const char* kTextReceiverWord = "receiver";
inline constexpr const char* kTextFatalLoad = "\afatal error: could not load file \"%s\"\n";
inline constexpr const char* kTextUnableToContinue = "unable to continue\n";
// A file another run holds is left for a later run; this is not a failure (no BEL).
inline constexpr const char* kTextSkipLocked = "--> Skipping file \"%s\": in use by another run\n";

// MX sending.
inline constexpr const char* kTextMxRetryLater =
    "\aerror: MX resolution failed, please retry later\n";
inline constexpr const char* kTextMxFailed = "\aerror: MX resolution failed\n";
inline constexpr const char* kTextConnectedTo = "Connected to %s...\n";
// With TryAllExchangers: the attempt at the next exchanger after a temporary failure.
inline constexpr const char* kTextNextExchanger = "--> Trying next exchanger %s...\n";

// Giving up a message (BounceAfterHours): "%s" is the path, then the status.
inline constexpr const char* kTextGivingUp =
    "\aerror: giving up \"%s\" (status %s), moved to the error directory\n";
inline constexpr const char* kTextCouldNotMove =
    "\aerror: could not move \"%s\" to the error directory\n";
inline constexpr const char* kTextBounceQueued = "--> Bounce to <%s> queued as \"%s\"\n";
inline constexpr const char* kTextBounceFailed = "\aerror: could not queue the bounce to <%s>\n";

// Dialogue.
inline constexpr const char* kTextCouldNotReset =
    "\afatal error: could not reset server\nunable to continue\n";
inline constexpr const char* kTextRemovingFile = "--> Removing file \"%s\"...\n";
inline constexpr const char* kTextAlert = "\a";

// Commands.
inline constexpr const char* kCommandHelo = "HELO %s\r\n";
inline constexpr const char* kCommandHeloLocalhost = "HELO localhost\r\n";
inline constexpr const char* kCommandMailFrom = "MAIL From: <%s>\r\n";
inline constexpr const char* kCommandRcptTo = "RCPT To: <%s>\r\n";
inline constexpr const char* kCommandData = "DATA\r\n";
inline constexpr const char* kCommandReset = "RSET\r\n";
inline constexpr const char* kCommandQuit = "QUIT\r\n";
inline constexpr const char* kCommandEhlo = "EHLO %s\r\n";
inline constexpr const char* kCommandEhloLocalhost = "EHLO localhost\r\n";
inline constexpr const char* kCommandStartTls = "STARTTLS\r\n";

// TLS (only with -tls or -tlsrequired).
inline constexpr const char* kTextTlsStarted = "--> TLS started: %s, %s\n";
inline constexpr const char* kTextTlsUnavailable =
    "\aerror: %s offers no STARTTLS, please retry later\n";
inline constexpr const char* kTextTlsFailed =
    "\aerror: TLS with %s failed (%s), please retry later\n";

// Socket errors by their WinSock number; any other number is kTextUnknownSocketError.
struct SocketErrorText {
    int code;
    const char* text;
};
inline constexpr SocketErrorText kTextSocketErrors[] = {
    {10014, "The nSockAddrLen argument is incorrect.\n"},
    {10022, "The socket is already bound to an address.\n"},
    {10024, "No more file descriptors are available.\n"},
    {10035,
     "The socket is marked as nonblocking and the connection cannot be completed immediately.\n"},
    {10036, "A blocking Windows Sockets call is in progress.\n"},
    {10038, "The descriptor is not a socket.\n"},
    {10039, "A destination address is required.\n"},
    {10047, "Addresses in the specified family cannot be used with this socket.\n"},
    {10048, "The specified address is already in use.\n"},
    {10049, "The specified address is not available from the local machine.\n"},
    {10050, "The Windows Sockets implementation detected that the network subsystem failed.\n"},
    {10051, "The network cannot be reached from this host at this time.\n"},
    {10055, "No buffer space is available. The socket cannot be connected.\n"},
    {10056, "The socket is already connected.\n"},
    {10060, "Attempt to connect timed out without establishing a connection.\n"},
    {10061, "The attempt to connect was rejected.\n"},
    {10093, "A successful AfxSocketInit must occur before using this API.\n"},
};
inline constexpr const char* kTextUnknownSocketError = "Unknown error.\n";

// MX resolution trace lines.
inline constexpr const char* kTextTraceGetmxrr = "getmxrr(%s, droplocalhost=%d)\n";
inline constexpr const char* kTextTraceNoMemoryMx = "no memory for MXHostBuf\n";
inline constexpr const char* kTextTraceSearchFailed =
    "getmxrr: res_search(%s) failed (errno=%d, h_errno=%d)\n";
inline constexpr const char* kTextTraceNullHost = "<NULL>";
inline constexpr const char* kTextTraceImpossibleHErrno =
    "getmxrr: res_search (%s) failed with impossible h_errno (%d)\n";
inline constexpr const char* kTextTraceUnexpectedType = "unexpected answer type %d, size %d\n";
inline constexpr const char* kTextTraceGetcanonname = "getcanonname(%s)\n";
inline constexpr const char* kTextTraceTrying = "getcanonname: trying %s.%s (%s) { \n";
inline constexpr const char* kTextTraceNo = "}\tNO: errno=%d, h_errno=%d\n";
inline constexpr const char* kTextTraceYes = "}\tYES\n";
inline constexpr const char* kTextTraceQdcount = "qdcount failure (%d)\n";
inline constexpr const char* kTextTraceCnameLoop = "***notify: DNS failure: CNAME loop for %s\n";
inline constexpr const char* kTextTypeAny = "ANY";
inline constexpr const char* kTextTypeA = "A";
inline constexpr const char* kTextTypeMx = "MX";
inline constexpr const char* kTextTypeUnknown = "???";

}  // namespace qv::sendle
