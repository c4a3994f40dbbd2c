// Every log and console text of the service runtime, in one place.
#pragma once

namespace qv {

// Accepting connections ("%s" dotted address, "%d" port).
inline constexpr const char* kLogConnectionAccepted = "connection attempt from %s port %d accepted";
inline constexpr const char* kLogConnectionThreadFailed =
    "connection attempt from %s port %d failed, couldn't start thread";

// Readers.
inline constexpr const char* kLogCommandReceiveError = "socket error while receiving command";
inline constexpr const char* kLogCommandNoMemory = "not enough memory to allocate receive-buffer";
inline constexpr const char* kLogReceiveTimedOut = "connection timed out, closing session";

// Failed logins of the SMTP and POP3 sessions, one warning each ("%s" dotted address, "%d"
// port, "%s" the account name as given, control characters shown as "?").
inline constexpr const char* kLogLoginFailed =
    "authentication failed from %s port %d for user <%s>";
// TLS certificate and key ("%s" the file); each ends the service's TLS until a reload.
inline constexpr const char* kLogTlsUnreadable =
    "TLS file '%s' cannot be read (%s), serving without TLS";
inline constexpr const char* kLogTlsKeyExposed =
    "TLS key file '%s' is accessible to others than its owner, serving without TLS";
inline constexpr const char* kLogTlsKeyOwner =
    "TLS key file '%s' is owned by another user than root, serving without TLS";
inline constexpr const char* kLogTlsBadCertificate =
    "TLS certificate file '%s' is not usable (%s), serving without TLS";
inline constexpr const char* kLogTlsBadKey =
    "TLS key file '%s' is not usable (%s), serving without TLS";
inline constexpr const char* kLogTlsMismatch =
    "TLS key file '%s' does not match the certificate, serving without TLS";
inline constexpr const char* kLogTlsExpired =
    "TLS certificate file '%s' has expired, serving without TLS";
inline constexpr const char* kLogTlsNotYetValid =
    "TLS certificate file '%s' is not valid yet, serving without TLS";
inline constexpr const char* kLogTlsLoaded = "TLS certificate '%s' loaded";
inline constexpr const char* kLogTlsKeptOld = "keeping the TLS certificate loaded before";
inline constexpr const char* kLogTlsHandshakeFailed = "TLS handshake with %s port %d failed: %s";

// Service frame: the start and stop of every service ("%s" its display name).
inline constexpr const char* kLogLaunching = "%s launching...";
inline constexpr const char* kLogNoConfiguration = "could not load configuration";
inline constexpr const char* kLogLaunched = "%s launched and fully operational";
inline constexpr const char* kLogShuttingDown = "%s shutting down...";
inline constexpr const char* kLogShutDown = "%s shut down";

// Service frame: command line and console.
inline constexpr const char* kTextBanner = "\n%s Version %s\n%s\n\n";  // name, version, dashes
inline constexpr const char* kTextUsageInstall = "%s -install          to install the service\n";
inline constexpr const char* kTextUsageUninstall = "%s -uninstall        to remove the service\n";
inline constexpr const char* kTextUsageDebug =
    "%s -debug <params>   to run as a console app for debugging\n";
inline constexpr const char* kTextUsageHelp = "%s -?                to get this information\n";
inline constexpr const char* kTextDebugging = "Debugging %s.\n";
inline constexpr const char* kTextStoppingConsole = "Stopping %s.\n";
inline constexpr const char* kLogDispatcherFailed = "StartServiceCtrlDispatcher failed.";
inline constexpr const char* kLogSetServiceStatus = "SetServiceStatus";
inline constexpr const char* kTextUnableToInstall = "Unable to install %s - %s\n";
inline constexpr const char* kTextOpenManagerFailed = "OpenSCManager failed - %s\n";
inline constexpr const char* kTextInstalled = "%s installed.\n";
inline constexpr const char* kTextCreateFailed = "CreateService failed - %s\n";
inline constexpr const char* kTextOpenServiceFailed = "OpenService failed - %s\n";
inline constexpr const char* kTextStopping = "Stopping %s.";
inline constexpr const char* kTextStopDot = ".";
inline constexpr const char* kTextStopped = "\n%s stopped.\n";
inline constexpr const char* kTextFailedToStop = "\n%s failed to stop.\n";
inline constexpr const char* kTextRemoved = "%s removed.\n";
inline constexpr const char* kTextDeleteFailed = "DeleteService failed - %s\n";

}  // namespace qv
