// Every text of the installation check: the hop names, the line formats, and each cause with
// its fix ("%s" and "%d" places are filled by qv::Format).
#pragma once

namespace qv::setup {

// One line per hop: "3. SMTP in: ok (figure)", "... FAILED (figure) - cause: fix.",
// "... skipped (reason)".
inline constexpr const char* kTextCheckLineOk = "%d. %s: ok (%s)";
// Filled with the hop's number, its name, its figure, then the cause and the fix. The format adds
// the closing period, so the cause and fix texts below end without one.
inline constexpr const char* kTextCheckLineFailed = "%d. %s: FAILED (%s) - %s: %s.";
// The last place takes one of the skip reasons below, e.g. "5. POP3 out: skipped (Pellar does not
// listen, see hop 2)".
inline constexpr const char* kTextCheckLineSkipped = "%d. %s: skipped (%s)";
// Printed when no hop failed. Skipped hops do not count as failures.
inline constexpr const char* kTextCheckPassed = "Check passed: no hop failed.";
// The total of 7 is written into the text and matches the seven entries of kTextHopNames. Adding
// or removing a hop means changing both.
inline constexpr const char* kTextCheckFailed = "Check failed: %d of 7 hops failed.";
// The %s takes the configuration directory that the check reads.
inline constexpr const char* kTextCheckStarting = "Checking the installation in %s";

// Seven names in hop order: "configuration" is hop 1 and "TLS and DKIM" is hop 7. The hop numbers
// in the skip reasons and in the section comments below count them the same way.
inline constexpr const char* kTextHopNames[] = {
    "configuration", "services", "SMTP in", "delivery", "POP3 out", "outgoing", "TLS and DKIM"};

// `setup --check`.
inline constexpr const char* kTextCheckNoConfigDir =
    "MAILCONFIGDIR is not set: name the installed configuration directory in it.";
// Asked for because hop 5 logs in to Pellar as admin. kCheckPasswordVariable gives the same
// password without a prompt.
inline constexpr const char* kTextCheckPasswordPrompt = "Password of admin (for the POP3 hop): ";
// This name is also written out literally in kTextSkipNoPassword, so renaming the variable means
// editing that text as well.
inline constexpr const char* kCheckPasswordVariable = "QV_CHECK_PASSWORD";
// kTextFigureNotDelivered reports this wait in the same unit, seconds.
inline constexpr const char* kCheckWaitVariable = "QV_CHECK_WAIT";  // seconds for hop 4
inline constexpr const char* kTextCheckButton = "&Test the installation";

// Reasons for a skipped hop.
inline constexpr const char* kTextSkipNoConfiguration = "the configuration could not be read";
// Each skip reason names the earlier hop whose failure made this hop impossible, so the reader is
// sent back to the real cause.
inline constexpr const char* kTextSkipNoDomain = "no local domain, see hop 1";
inline constexpr const char* kTextSkipHollinDown = "Hollin does not listen, see hop 2";
inline constexpr const char* kTextSkipPellarDown = "Pellar does not listen, see hop 2";
inline constexpr const char* kTextSkipNoMessage = "no test message was accepted, see hop 3";
inline constexpr const char* kTextSkipNotDelivered =
    "the test message was not delivered, see hop 4";
// Names both ways to supply admin's password: the variable of kCheckPasswordVariable, or the
// prompt of kTextCheckPasswordPrompt, which needs a terminal.
inline constexpr const char* kTextSkipNoPassword =
    "no password: set QV_CHECK_PASSWORD or run the check on a terminal";
// CheckTlsDkim returns this when neither hollin.cfg nor pellar.cfg names a certificate or key and
// sendle.cfg sets none of the three DKIM keys, so hop 7 has nothing to test.
inline constexpr const char* kTextSkipNoTlsDkim =
    "neither TlsCertificate/TlsKey nor DkimDomain/DkimSelector/DkimKey is set";

// Hop 1: configuration.
inline constexpr const char* kTextFigureConfiguration = "files %d, accounts %d, directories %d";
// The %s takes the path of the configuration directory that was looked for.
inline constexpr const char* kTextCauseNoDirectory =
    "the configuration directory %s does not exist";
inline constexpr const char* kTextFixNoDirectory =
    "run setup, or set MAILCONFIGDIR to the installed directory";
inline constexpr const char* kTextCauseMissingFile = "%s is missing or unreadable";
inline constexpr const char* kTextFixMissingFile =
    "run setup again to write the configuration files";
// Filled with the file name, the line number and the offending line itself, which is shown in
// double quotes.
inline constexpr const char* kTextCauseBadLine = "%s line %d \"%s\" is not a \"Key: value\" line";
inline constexpr const char* kTextCauseUnknownKey = "%s line %d has the unknown key %s";
inline constexpr const char* kTextFixBadLine = "correct or remove that line";
inline constexpr const char* kTextCauseMissingDir = "%s %s of %s is not a directory";
inline constexpr const char* kTextFixMissingDir = "create it (mkdir -p) or correct %s";
inline constexpr const char* kTextCauseWorldWritable = "the account directory %s is world-writable";
inline constexpr const char* kTextFixWorldWritable = "chmod o-w on it";
inline constexpr const char* kTextCauseNoPasswordFile = "%s's password file %s cannot be read";
inline constexpr const char* kTextFixNoPasswordFile =
    "write the password again with setup, or chmod 600 the file";
// %04o prints the file mode as four octal digits, so a mode of 0644 reads "(mode 0644)".
inline constexpr const char* kTextCauseOpenSecret = "%s %s can be read by others (mode %04o)";
inline constexpr const char* kTextFixOpenSecret = "chown root and chmod 600 the file";
inline constexpr const char* kTextCauseNoAdmin = "there is no admin account in %s";
inline constexpr const char* kTextFixNoAdmin = "run setup again: it always creates admin";
inline constexpr const char* kTextCauseNoDomain = "the domains file names no domain";
inline constexpr const char* kTextFixNoDomain = "add the served domains with setup";

// Hop 2: services.
inline constexpr const char* kTextFigureServices = "%d of 4 running, %d of 2 ports answering";
// CheckServices fills it with the service and its PID file, e.g. "Hollin is not running (no
// Hollin.pid)". The PID file's name is the service name with ".pid", so its case follows
// kServices.
inline constexpr const char* kTextCauseNoPidFile = "%s is not running (no %s)";
// Used when the PID file exists but the number read from it is not positive, or /proc shows a
// different command name for that PID. The places take the service, the PID file and that number.
inline constexpr const char* kTextCauseDeadPid =
    "%s is not running (%s names process %d, which is gone)";
// Filled with the service name exactly as kServices spells it, e.g. "systemctl start Sortwell".
inline constexpr const char* kTextFixNotRunning = "start it with \"systemctl start %s\"";
// Filled with the service, its endpoint as "address:port", the configuration file, and "error N"
// from SocketErrorText, where N is the socket error of the connect attempt.
inline constexpr const char* kTextCauseNotListening =
    "%s does not answer on %s, where %s says it listens (%s)";
// Filled with the service and the configuration file it is told to read, hollin.cfg or pellar.cfg.
inline constexpr const char* kTextFixNotListening =
    "restart %s so that it reads %s, and check that no other program holds the port";

// Hop 3: SMTP in.
inline constexpr const char* kTextFigureSmtpIn = "%s accepted it in %d ms";
inline constexpr const char* kTextCauseSmtpConnect = "cannot connect to Hollin at %s (%s)";
inline constexpr const char* kTextFixSmtpConnect =
    "start Hollin and check Interface and Port of hollin.cfg";
inline constexpr const char* kTextCauseSmtpReply = "Hollin answered %s with \"%s\"";
inline constexpr const char* kTextFixSmtpReply =
    "check AllowAccess, AllowRelay, CheckSender and the domains file";
// Fills the place in kTextCauseSmtpReply that names the step being answered when the answer is the
// greeting. This gives "Hollin answered the connection with ...".
inline constexpr const char* kTextStepConnection = "the connection";  // what a greeting answers

// Hop 4: delivery.
inline constexpr const char* kTextFigureDelivered = "in %s after %d ms";
inline constexpr const char* kTextFigureHook = "%s; new-mail hook %s present";
// The count is in seconds, the same unit as the kCheckWaitVariable setting.
inline constexpr const char* kTextFigureNotDelivered = "waited %d s";
inline constexpr const char* kTextCauseStillQueued = "the message stayed in the queue directory %s";
inline constexpr const char* kTextFixStillQueued = "start Sortwell (systemctl start Sortwell)";
inline constexpr const char* kTextCauseNotFound =
    "the message reached neither admin's mailbox nor stayed in the queue; look in %s";
inline constexpr const char* kTextFixNotFound =
    "check the domains file, the aliases and Sortwell's log";

// Hop 5: POP3 out.
inline constexpr const char* kTextFigureElapsed = "%d ms";
inline constexpr const char* kTextFigureSearched = "%d messages, %d ms";
// Three numbers: the message's position, the number of messages in the mailbox, and the elapsed
// milliseconds.
inline constexpr const char* kTextFigurePop3 = "message %d of %d fetched and deleted in %d ms";
inline constexpr const char* kTextCausePop3Connect = "cannot connect to Pellar at %s (%s)";
inline constexpr const char* kTextFixPop3Connect =
    "start Pellar and check Interface and Port of pellar.cfg";
inline constexpr const char* kTextCausePop3Reply = "Pellar answered %s with \"%s\"";
// Used for a failed login, as distinct from kTextFixPop3Reply, which covers other unexpected
// replies from Pellar.
inline constexpr const char* kTextFixPop3Login =
    "give admin's password, or set it again with setup";
inline constexpr const char* kTextFixPop3Reply = "look at Pellar's log";
inline constexpr const char* kTextCausePop3Missing = "Pellar does not serve the test message";
inline constexpr const char* kTextCausePop3Differs =
    "the message Pellar serves differs from the one sent";
inline constexpr const char* kTextFixPop3Content =
    "check SpoolDir of pellar.cfg against sortwell.cfg";

// Hop 6: outgoing.
inline constexpr const char* kTextFigureRelay = "relay %s answered EHLO in %d ms";
inline constexpr const char* kTextFigureMx = "MX of %s: %s, first of %d, greeting in %d ms";
inline constexpr const char* kTextCauseRelayConnect = "cannot connect to the relay %s (%s)";
inline constexpr const char* kTextFixRelayConnect =
    "check the relay host and port in sendmail.cmd (setup: Relay) and that it accepts us";
inline constexpr const char* kTextCauseRelayReply = "the relay %s answered %s with \"%s\"";
inline constexpr const char* kTextFixRelayReply =
    "ask the relay's administrator to accept this host";
inline constexpr const char* kTextCauseNoDomainData = "the domain %s does not exist";
inline constexpr const char* kTextFixNoDomainData =
    "name an existing domain (setup --check DOMAIN) or correct resolv.conf's name servers";
inline constexpr const char* kTextCauseDnsTemporary = "the name servers gave no answer for %s";
inline constexpr const char* kTextFixDnsTemporary = "check the nameserver lines of resolv.conf";
inline constexpr const char* kTextCauseMxConnect = "cannot connect to the exchanger %s (%s)";
inline constexpr const char* kTextCauseMxGreeting = "the exchanger %s greeted with \"%s\"";
inline constexpr const char* kTextFixMx =
    "check that outgoing connections to port 25 are allowed, or send through a relay";

// Hop 7: TLS and DKIM.
inline constexpr const char* kTextFigureTls = "%s: %s matches its key and %s, %d days left";
// CheckDkim fills it with the DNS name it queried, selector._domainkey.domain.
inline constexpr const char* kTextFigureDkim = "%s matches DkimKey";
// The first %s names the setting (TlsCertificate, TlsKey or DkimKey) and the second its resolved
// path. CheckDkim uses this text for the DKIM key file as well.
inline constexpr const char* kTextCauseTlsUnreadable = "%s %s cannot be read as PEM";
// Filled with the file that holds the path: hollin.cfg, pellar.cfg or sendle.cfg.
inline constexpr const char* kTextFixTlsUnreadable =
    "correct the path in %s or write the file in PEM form";
inline constexpr const char* kTextCauseTlsMismatch =
    "the certificate %s does not belong to the key %s";
inline constexpr const char* kTextFixTlsMismatch =
    "set TlsCertificate and TlsKey of %s to a matching pair";
// The host shown is the canonical host name, although the check also accepts a certificate made
// out for the plain host name.
inline constexpr const char* kTextCauseTlsHost = "the certificate %s is not made out for %s";
inline constexpr const char* kTextFixTlsHost = "get a certificate for this host name";
// The day count is negative for a certificate that has already expired, or -1 when the date cannot
// be compared. Any value below 14 uses this text.
inline constexpr const char* kTextCauseTlsExpiry = "the certificate %s expires in %d days";
inline constexpr const char* kTextFixTlsExpiry = "renew it";
// CheckTlsDkim uses this when one or two of the three DKIM keys are set. Sets of zero or three
// pass this test.
inline constexpr const char* kTextCauseDkimHalf =
    "sendle.cfg sets only some of DkimDomain, DkimSelector, DkimKey";
inline constexpr const char* kTextFixDkimHalf = "set all three or none";
inline constexpr const char* kTextCauseDkimMissing = "no DKIM TXT record is published at %s";
// The "p=..." is shown to the reader as it stands. Only %s and %d places are filled, so the dots
// stay in the text.
inline constexpr const char* kTextFixDkimMissing =
    "publish \"v=DKIM1; k=rsa; p=...\" with the public key of DkimKey";
inline constexpr const char* kTextCauseDkimDiffers = "the DKIM record at %s does not match DkimKey";
inline constexpr const char* kTextFixDkimDiffers =
    "publish the public key of DkimKey in that record";

}  // namespace qv::setup
