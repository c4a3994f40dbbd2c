// Every text of the installation check: the hop names, the line formats, and each cause with
// its fix ("%s" and "%d" places are filled by qv::Format).
#pragma once

namespace qv::setup {

// One line per hop: "3. SMTP in: ok (figure)", "... FAILED (figure) - cause: fix.",
// "... skipped (reason)".
inline constexpr const char* kCheckLineOk = "%d. %s: ok (%s)";
inline constexpr const char* kCheckLineFailed = "%d. %s: FAILED (%s) - %s: %s.";
inline constexpr const char* kCheckLineSkipped = "%d. %s: skipped (%s)";
inline constexpr const char* kCheckPassed = "Check passed: no hop failed.";
inline constexpr const char* kCheckFailed = "Check failed: %d of 7 hops failed.";
inline constexpr const char* kCheckStarting = "Checking the installation in %s";

inline constexpr const char* kHopNames[] = {"configuration", "services", "SMTP in",     "delivery",
                                            "POP3 out",      "outgoing", "TLS and DKIM"};

// `setup --check`.
inline constexpr const char* kCheckNoConfigDir =
    "MAILCONFIGDIR is not set: name the installed configuration directory in it.";
inline constexpr const char* kCheckPasswordPrompt = "Password of admin (for the POP3 hop): ";
inline constexpr const char* kCheckPasswordVariable = "QV_CHECK_PASSWORD";
inline constexpr const char* kCheckWaitVariable = "QV_CHECK_WAIT";  // seconds for hop 4
inline constexpr const char* kCheckButton = "&Test the installation";

// Reasons for a skipped hop.
inline constexpr const char* kSkipNoConfiguration = "the configuration could not be read";
inline constexpr const char* kSkipNoDomain = "no local domain, see hop 1";
inline constexpr const char* kSkipHollinDown = "Hollin does not listen, see hop 2";
inline constexpr const char* kSkipPellarDown = "Pellar does not listen, see hop 2";
inline constexpr const char* kSkipNoMessage = "no test message was accepted, see hop 3";
inline constexpr const char* kSkipNotDelivered = "the test message was not delivered, see hop 4";
inline constexpr const char* kSkipNoPassword =
    "no password: set QV_CHECK_PASSWORD or run the check on a terminal";
inline constexpr const char* kSkipNoTlsDkim =
    "neither TlsCertificate/TlsKey nor DkimDomain/DkimSelector/DkimKey is set";

// Hop 1: configuration.
inline constexpr const char* kFigureConfiguration = "files %d, accounts %d, directories %d";
inline constexpr const char* kCauseNoDirectory = "the configuration directory %s does not exist";
inline constexpr const char* kFixNoDirectory =
    "run setup, or set MAILCONFIGDIR to the installed directory";
inline constexpr const char* kCauseMissingFile = "%s is missing or unreadable";
inline constexpr const char* kFixMissingFile = "run setup again to write the configuration files";
inline constexpr const char* kCauseBadLine = "%s line %d \"%s\" is not a \"Key: value\" line";
inline constexpr const char* kCauseUnknownKey = "%s line %d has the unknown key %s";
inline constexpr const char* kFixBadLine = "correct or remove that line";
inline constexpr const char* kCauseMissingDir = "%s %s of %s is not a directory";
inline constexpr const char* kFixMissingDir = "create it (mkdir -p) or correct %s";
inline constexpr const char* kCauseWorldWritable = "the account directory %s is world-writable";
inline constexpr const char* kFixWorldWritable = "chmod o-w on it";
inline constexpr const char* kCauseNoPasswordFile = "%s's password file %s cannot be read";
inline constexpr const char* kFixNoPasswordFile =
    "write the password again with setup, or chmod 600 the file";
inline constexpr const char* kCauseOpenSecret = "%s %s can be read by others (mode %04o)";
inline constexpr const char* kFixOpenSecret = "chown root and chmod 600 the file";
inline constexpr const char* kCauseNoAdmin = "there is no admin account in %s";
inline constexpr const char* kFixNoAdmin = "run setup again: it always creates admin";
inline constexpr const char* kCauseNoDomain = "the domains file names no domain";
inline constexpr const char* kFixNoDomain = "add the served domains with setup";

// Hop 2: services.
inline constexpr const char* kFigureServices = "%d of 4 running, %d of 2 ports answering";
inline constexpr const char* kCauseNoPidFile = "%s is not running (no %s)";
inline constexpr const char* kCauseDeadPid =
    "%s is not running (%s names process %d, which is gone)";
inline constexpr const char* kFixNotRunning = "start it with \"systemctl start %s\"";
inline constexpr const char* kCauseNotListening =
    "%s does not answer on %s, where %s says it listens (%s)";
inline constexpr const char* kFixNotListening =
    "restart %s so that it reads %s, and check that no other program holds the port";

// Hop 3: SMTP in.
inline constexpr const char* kFigureSmtpIn = "%s accepted it in %d ms";
inline constexpr const char* kCauseSmtpConnect = "cannot connect to Hollin at %s (%s)";
inline constexpr const char* kFixSmtpConnect =
    "start Hollin and check Interface and Port of hollin.cfg";
inline constexpr const char* kCauseSmtpReply = "Hollin answered %s with \"%s\"";
inline constexpr const char* kFixSmtpReply =
    "check AllowAccess, AllowRelay, CheckSender and the domains file";
inline constexpr const char* kStepConnection = "the connection";  // what a greeting answers

// Hop 4: delivery.
inline constexpr const char* kFigureDelivered = "in %s after %d ms";
inline constexpr const char* kFigureHook = "%s; new-mail hook %s present";
inline constexpr const char* kFigureNotDelivered = "waited %d s";
inline constexpr const char* kCauseStillQueued = "the message stayed in the queue directory %s";
inline constexpr const char* kFixStillQueued = "start Sortwell (systemctl start Sortwell)";
inline constexpr const char* kCauseNotFound =
    "the message reached neither admin's mailbox nor stayed in the queue; look in %s";
inline constexpr const char* kFixNotFound =
    "check the domains file, the aliases and Sortwell's log";

// Hop 5: POP3 out.
inline constexpr const char* kFigureElapsed = "%d ms";
inline constexpr const char* kFigureSearched = "%d messages, %d ms";
inline constexpr const char* kFigurePop3 = "message %d of %d fetched and deleted in %d ms";
inline constexpr const char* kCausePop3Connect = "cannot connect to Pellar at %s (%s)";
inline constexpr const char* kFixPop3Connect =
    "start Pellar and check Interface and Port of pellar.cfg";
inline constexpr const char* kCausePop3Reply = "Pellar answered %s with \"%s\"";
inline constexpr const char* kFixPop3Login = "give admin's password, or set it again with setup";
inline constexpr const char* kFixPop3Reply = "look at Pellar's log";
inline constexpr const char* kCausePop3Missing = "Pellar does not serve the test message";
inline constexpr const char* kCausePop3Differs =
    "the message Pellar serves differs from the one sent";
inline constexpr const char* kFixPop3Content = "check SpoolDir of pellar.cfg against sortwell.cfg";

// Hop 6: outgoing.
inline constexpr const char* kFigureRelay = "relay %s answered EHLO in %d ms";
inline constexpr const char* kFigureMx = "MX of %s: %s, first of %d, greeting in %d ms";
inline constexpr const char* kCauseRelayConnect = "cannot connect to the relay %s (%s)";
inline constexpr const char* kFixRelayConnect =
    "check the relay host and port in sendmail.cmd (setup: Relay) and that it accepts us";
inline constexpr const char* kCauseRelayReply = "the relay %s answered %s with \"%s\"";
inline constexpr const char* kFixRelayReply = "ask the relay's administrator to accept this host";
inline constexpr const char* kCauseNoDomainData = "the domain %s does not exist";
inline constexpr const char* kFixNoDomainData =
    "name an existing domain (setup --check DOMAIN) or correct resolv.conf's name servers";
inline constexpr const char* kCauseDnsTemporary = "the name servers gave no answer for %s";
inline constexpr const char* kFixDnsTemporary = "check the nameserver lines of resolv.conf";
inline constexpr const char* kCauseMxConnect = "cannot connect to the exchanger %s (%s)";
inline constexpr const char* kCauseMxGreeting = "the exchanger %s greeted with \"%s\"";
inline constexpr const char* kFixMx =
    "check that outgoing connections to port 25 are allowed, or send through a relay";

// Hop 7: TLS and DKIM.
inline constexpr const char* kFigureTls = "%s: %s matches its key and %s, %d days left";
inline constexpr const char* kFigureDkim = "%s matches DkimKey";
inline constexpr const char* kCauseTlsUnreadable = "%s %s cannot be read as PEM";
inline constexpr const char* kFixTlsUnreadable =
    "correct the path in %s or write the file in PEM form";
inline constexpr const char* kCauseTlsMismatch = "the certificate %s does not belong to the key %s";
inline constexpr const char* kFixTlsMismatch =
    "set TlsCertificate and TlsKey of %s to a matching pair";
inline constexpr const char* kCauseTlsHost = "the certificate %s is not made out for %s";
inline constexpr const char* kFixTlsHost = "get a certificate for this host name";
inline constexpr const char* kCauseTlsExpiry = "the certificate %s expires in %d days";
inline constexpr const char* kFixTlsExpiry = "renew it";
inline constexpr const char* kCauseDkimHalf =
    "sendle.cfg sets only some of DkimDomain, DkimSelector, DkimKey";
inline constexpr const char* kFixDkimHalf = "set all three or none";
inline constexpr const char* kCauseDkimMissing = "no DKIM TXT record is published at %s";
inline constexpr const char* kFixDkimMissing =
    "publish \"v=DKIM1; k=rsa; p=...\" with the public key of DkimKey";
inline constexpr const char* kCauseDkimDiffers = "the DKIM record at %s does not match DkimKey";
inline constexpr const char* kFixDkimDiffers = "publish the public key of DkimKey in that record";

}  // namespace qv::setup
