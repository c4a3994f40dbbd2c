// Every text the setup shows or writes as a fixed string: captions, checks, questions,
// progress and failure messages, and the fixed lines of the files it writes.
#pragma once

namespace qv::setup {

// Window captions and the program title.
inline constexpr const char* kTextApplicationTitle = "Quorvane Mailserver Setup";
// The caption names version 2.1, as do the page titles, the drive messages, the abort question and
// kTextLineSendleTitle. A new version number has to be changed in each of these texts.
inline constexpr const char* kTextCaption = "Quorvane MailServer 2.1 Setup";
// Caption and labels of the password dialog; kTextPasswordsDiffer below is the message for two
// entries that differ.
inline constexpr const char* kTextPasswordCaption = "Enter password";
inline constexpr const char* kTextPasswordForUser = "Password for User";
inline constexpr const char* kTextRepeatPassword = "Repeat Password:";
// Plain labels with no "&" accelerator, unlike the wizard buttons below.
inline constexpr const char* kTextOk = "OK";
inline constexpr const char* kTextCancel = "Cancel";

// The wizard's buttons, pages and controls ("&" marks the accelerator).
inline constexpr const char* kTextBack = "< &Back";
// The account buttons mark "d" and "m", while the relay-range buttons mark "A" and "R", so the
// same words carry different accelerators on one page.
inline constexpr const char* kTextNext = "&Next >";
inline constexpr const char* kTextFinish = "&Finish";
inline constexpr const char* kTextAbort = "Abort";
// As with every pattern here, Fill replaces each %s in order. A %s left without an argument stays
// as a literal %s in the result.
inline constexpr const char* kTextStep = "Step %s:";
// kTextTitle1 to kTextTitle5 head the wizard pages in order: directory, addresses and relay
// ranges, domains and accounts, mail transfer, and the final install with a reboot.
inline constexpr const char* kTextTitle1 =
    "Please specify in which directory you want to install the Quorvane MailServer 2.1.";
inline constexpr const char* kTextTitle2 =
    "Please specify the IP-Address on which the Quorvane MailServer 2.1 should listen for "
    "incoming requests as well as the IP-Address-Ranges allowed to relay mail via.";
inline constexpr const char* kTextTitle3 =
    "Please specify the Domains and Accounts that shall be served on the server.";
inline constexpr const char* kTextTitle4 =
    "Please specify the preferred method of transferring mails.";
inline constexpr const char* kTextTitle5 =
    "Setup will now install Quorvane MailServer 2.1 and then reboot your system to activate the "
    "changes.";
inline constexpr const char* kTextDirectory = "&Directory:";
inline constexpr const char* kTextBrowse = "B&rowse...";
inline constexpr const char* kTextBrowseTitle = "Specify install directory ";
inline constexpr const char* kTextIpAddress = "&IP-Address:";
inline constexpr const char* kTextRelayRanges = "IP-Address-Ranges for Relaying:";
inline constexpr const char* kTextRelayAddress = "A&ddress:";
inline constexpr const char* kTextRelayNetmask = "&Netmask:";
inline constexpr const char* kTextAnyAddress = "0.0.0.0";
inline constexpr const char* kTextAdd = "&Add";
inline constexpr const char* kTextRemove = "&Remove";
inline constexpr const char* kTextDomains = "D&omains:";
inline constexpr const char* kTextAccounts = "A&ccounts";
inline constexpr const char* kTextAddAccount = "A&dd";
inline constexpr const char* kTextRemoveAccount = "Re&move";
inline constexpr const char* kTextPassword = "&Password";
// The two choices below reappear on the last page as kTextSummaryDirect and kTextSummaryRelayHost.
inline constexpr const char* kTextSendGroup = "Send outgoing mails... ";
inline constexpr const char* kTextSendDirect =
    "directly to the &destination server (requires MX lookup)";
inline constexpr const char* kTextSendRelay = "to my provider's mail r&elay server:";
inline constexpr const char* kTextWhenGroup = "When to exchange mails?  ";
// These match BuildSummary's atSpecificTimes branch: kTextSummaryImmediately, or kTextSummaryTimes
// followed by the indented times.
inline constexpr const char* kTextImmediately = "&immediately";
inline constexpr const char* kTextSpecificTimes = "only at &specific times:";
inline constexpr const char* kTextTimeSeparator = ":";
// The schedule service is kSchedulerService, which on Linux is the cron unit named by
// kSchedulerUnit.
inline constexpr const char* kTextSchedulerNeeded =
    "This feature ist only available if the schedule service is running. ";
inline constexpr const char* kTextStartScheduler = "Start schedule service";
// The selector defaults to kTextDefaultSelector. It becomes the first label of the record name in
// kTextDkimRecord.
inline constexpr const char* kTextSignDkim = "si&gn them with DKIM, selector:";
inline constexpr const char* kTextDefaultSelector = "mail";
// The none and self-signed choices are TlsSource::None and TlsSource::SelfSigned. For self-signed,
// CheckTlsAnswers places tls/server.crt and tls/server.key under the install directory.
inline constexpr const char* kTextTlsGroup = "Secure incoming connections with TLS... ";
inline constexpr const char* kTextTlsNone = "&without TLS";
inline constexpr const char* kTextTlsExisting = "&existing files:";
inline constexpr const char* kTextTlsSelfSigned = "&self-signed for:";
inline constexpr const char* kTextTlsCertificate = "Cer&tificate:";
inline constexpr const char* kTextTlsKey = "&Key:";
inline constexpr const char* kTextTlsBrowse = "...";
// The same two port numbers appear in kTextSummaryTlsPorts, so the two texts must be changed
// together.
inline constexpr const char* kTextTlsPorts = "also on the TLS &ports 465 (SMTP) and 995 (POP3)";
inline constexpr const char* kTextTlsCertificateTitle = "Specify the TLS certificate";
inline constexpr const char* kTextTlsKeyTitle = "Specify the TLS key";
// Two filter entries separated by ";;": certificate and key files first, then every file.
inline constexpr const char* kTextPemFilter = "PEM files (*.pem *.crt *.key);;All files (*)";
// The quoted button name has to match kTextFinish without its "&".
inline constexpr const char* kTextNotice =
    "Please save your documents, close all your applications and then press \"Finish\" !";

// Start-up.
inline constexpr const char* kTextNeedsAdministrator =
    "This program requires administrator rights. Please login with an administrator account.";
// Two wordings for an already installed server: the first also offers an update, the second only a
// new configuration.
inline constexpr const char* kTextUpdateExisting =
    "Quorvane MailServer is already installed. Do you want to update and configure the existing "
    "installation?";
inline constexpr const char* kTextConfigureExisting =
    "Quorvane MailServer is already installed. Do you want to configure the existing "
    "installation?";

// Page checks.
inline constexpr const char* kTextInvalidDirectory = "Please specify a valid directory!";
// ShowDriveProblem maps DriveKind::Missing, Network and Other to these three texts in that order.
inline constexpr const char* kTextNoSuchDrive =
    "This drive letter does not exist. Please specify a valid drive!";
inline constexpr const char* kTextNetworkDrive =
    "Quorvane MailServer 2.1 cannot be installed on an network drive";
inline constexpr const char* kTextFixedDrivesOnly =
    "Quorvane MailServer 2.1 can only be installed on fixed drives";
// ShowFileInTheWay fills this with the nearest existing path that is not a directory.
inline constexpr const char* kTextNotADirectory =
    "%s is not a directory. Please specify a valid directory!";
// Asked as Question::CreateDirectory by CreateInstallDirectory before it creates any directory.
inline constexpr const char* kTextCreateDirectory =
    "The installation directory does not exist. Do you want to create it?";
// The range offered here is kTextLocalRelayRange. Its address/netmask form is one that
// RelayRangesFromConfig accepts.
inline constexpr const char* kTextInsertLocalRelay =
    "At least one IP-Address-Range for relaying must be defined. Shall "
    "127.0.0.1/255.255.255.255 be inserted?";
inline constexpr const char* kTextLocalRelayRange = "127.0.0.1/255.255.255.255";
inline constexpr const char* kTextInvalidAddress = "Please enter a valid IP (xxx.xxx.xxx.xxx)!";
// The protected name is kAdminAccount.
inline constexpr const char* kTextAdminMustStay = "User admin must not be deleted!";
inline constexpr const char* kTextPasswordsDiffer = "Passwords don't match!";
// IsValidTimeField accepts only values strictly below its limit, so a limit of 24 or 60 matches
// these ranges.
inline constexpr const char* kTextHourRange = "Please enter a value between 0 and 23!";
inline constexpr const char* kTextMinuteRange = "Please enter a value between 0 and 59!";
// Unlike IsNameCharacter, which accepts lowercase only, this message allows letters of either
// case.
inline constexpr const char* kTextInvalidSelector =
    "Please enter a valid DKIM selector (letters, digits, \"-\" and \".\")!";
inline constexpr const char* kTextDkimNeedsDomain =
    "DKIM signs for the first domain: please specify at least one domain!";
// Asked as Question::AbortInstallation.
inline constexpr const char* kTextAbortQuestion =
    "Do you really want to abort the installation of Quorvane MailServer 2.1?";

// Names the wizard uses.
inline constexpr const char* kTextAllAddresses = "All available IPs";
inline constexpr const char* kAdminAccount = "admin";
inline constexpr const char* kSchedulerService = "Schedule";

// Summary lines of the last page.
inline constexpr const char* kTextSummaryDirectory = "Installation Directory: ";
inline constexpr const char* kTextSummaryListen = "IP to listen for: ";
inline constexpr const char* kTextSummaryRelay = "IP-Address-Ranges for Relaying:";
inline constexpr const char* kTextSummaryDomains = "Domains to be served:";
inline constexpr const char* kTextSummaryDirect =
    "Send outgoing mails directly to the destination server (requires MX lookup)";
inline constexpr const char* kTextSummaryRelayHost =
    "Send outgoing mails to my provider's mail relay server: ";
inline constexpr const char* kTextSummaryImmediately = "Exchange mails immediately.";
inline constexpr const char* kTextSummaryTimes = "Exchange mails only at specific times:";
// Prefix of each item under a section title, added by AddIndented.
inline constexpr const char* kTextSummaryIndent = "     ";
inline constexpr const char* kTextSummaryTlsCertificate = "TLS certificate: ";
inline constexpr const char* kTextSummaryTlsKey = "TLS key: ";
// Filled with the TLS host name, which defaults to LocalCanonicalHostName when none was given.
inline constexpr const char* kTextSummaryTlsSelfSigned =
    "A self-signed certificate for %s will be generated.";
inline constexpr const char* kTextSummaryTlsPorts = "TLS ports: 465 (SMTP), 995 (POP3)";
// SendleSummary adds this only when no sendle configuration exists yet.
inline constexpr const char* kTextSummarySendle =
    "Outgoing mail: every mail exchanger tried, senders told after 120 hours (sendle.cfg)";
// Two places, filled with the selector and then the domain, e.g. "mail" and "example.org" give
// mail._domainkey.example.org.
inline constexpr const char* kTextSummaryDkim = "Sign outgoing mail with DKIM: %s._domainkey.%s";

// Installation progress and failures ("%s" is a service, file or account name).
inline constexpr const char* kTextStopping = "Stopping service %s";
inline constexpr const char* kTextNotStopped =
    "Service %s could not be stopped - aborting installation";
inline constexpr const char* kTextNotCopied = "File %s could not be copied - aborting installation";
inline constexpr const char* kTextManualNotCopied =
    "File Ostrell.pdf could not be copied - installation will continue.";
inline constexpr const char* kTextDeleteAccountWithMail =
    "User %s is marked for deletion but there are not yet collected mails - do you really want "
    "to delete the user and all mails?";
inline constexpr const char* kTextAccountFailed =
    "Creation of account %s failed - installation will continue";
inline constexpr const char* kTextCreatingSchedule = "Creating Scheduler-Entries";
inline constexpr const char* kTextInstalling = "Installing service %s";
inline constexpr const char* kTextRebootQuestion =
    "The system must be restarted. Please close all running applications. If you want to reboot "
    "later, please press \"No\"";
inline constexpr const char* kTextRebootFailed =
    "Rebooting of system failed. Please reboot now manually!";
inline constexpr const char* kTextStarting = "Starting service %s";
inline constexpr const char* kTextNotStarted =
    "Service %s could not be started - aborting installation";
inline constexpr const char* kTextRestarted =
    "Changes in Configuration performed. Services restarted.";
// CopyToDirectory fills this with the source and then the target directory, which by then ends in
// "/".
inline constexpr const char* kTextCopy = "Copy %s to %s";
// A configuration file or script that cannot be written ends the run (path, system error).
inline constexpr const char* kTextCannotWrite = "Cannot create file %s. %s";
// The DKIM key: made once per selector, its public half shown for the DNS.
inline constexpr const char* kTextDkimKeyFailed =
    "The DKIM key could not be generated - outgoing mail will not be signed";
// Filled with the domain, then the whole record built from kTextDkimRecord.
inline constexpr const char* kTextDkimPublish =
    "Publish this DNS record so that receivers can check the DKIM signatures of %s:\n%s";
// Three places: selector, domain and the public key.
inline constexpr const char* kTextDkimRecord = "%s._domainkey.%s IN TXT \"v=DKIM1; k=rsa; p=%s\"";

// The steps a failure is reported against at the end of a batch run.
inline constexpr const char* kTextStepEnvironment = "Setting MAILCONFIGDIR";
// Step names collected for kTextBatchAborted and kTextBatchIncomplete. A %s here names the file or
// account involved.
inline constexpr const char* kTextStepCopy = "Copying %s";
inline constexpr const char* kTextStepWrite = "Writing %s";
inline constexpr const char* kTextStepAccount = "Creation of account %s";
inline constexpr const char* kTextStepSchedule = "Writing the cron file";
inline constexpr const char* kTextStepReboot = "Rebooting of system";
inline constexpr const char* kTextStepCertificate = "Creating the TLS certificate";
inline constexpr const char* kTextStepDkimKey = "Generating the DKIM key";

// Fixed lines of the written files.
inline constexpr const char* kTextLineStars =
    "# ******************************************************************************";
// Key and value are separated by a tab.
inline constexpr const char* kTextLineAccountConfig = "Password:\tqcrypt";
// These two lines are written verbatim as comments into the hook script.
inline constexpr const char* kTextLineHookComment1 =
    "# Mit dieser Batchdatei kann man bei eintreffen einer neuen";
inline constexpr const char* kTextLineHookComment2 =
    "# Mail automatisch deren weiteren Versand durchführen.";
// First line of the written script, so that /bin/sh runs it.
inline constexpr const char* kTextLineShell = "#!/bin/sh";
inline constexpr const char* kTextLineSendleTitle = "# Quorvane SMTP Client 2.1";
// Comment lines written into sendle.cfg above the settings they describe.
inline constexpr const char* kTextLineSendleComment1 =
    "# try the next mail exchanger of a domain after a failed connection or a 4xx reply (=1)";
inline constexpr const char* kTextLineSendleComment2 =
    "# give a message up after this many hours and tell its sender (0: never by age)";
inline constexpr const char* kTextLineSendleComment3 =
    "# sign outgoing mail from this domain with DKIM (the key file is readable by root only)";

// Batch mode.
inline constexpr const char* kTextBatchUsage =
    "usage: setup [--batch FILE | --check [DOMAIN]]\n"
    "  without arguments the graphical wizard runs; with --batch the answers are read from\n"
    "  FILE (\"Key: value\" lines, see setup/README.md) and the installation runs unattended;\n"
    "  --check sends a test message through the installation in MAILCONFIGDIR.\n";
inline constexpr const char* kTextBatchUnreadable = "Cannot read the answer file %s";
inline constexpr const char* kTextBatchNoDirectory = "Directory: missing in the answer file";
inline constexpr const char* kTextBatchBadAccount = "Accounts: %s is not a valid account name";
inline constexpr const char* kTextBatchBadRange = "AllowRelay: %s is not an address/netmask range";
inline constexpr const char* kTextBatchBadDomain = "Domains: %s is not a valid domain name";
// CheckTlsAnswers fills this with the answer-file key (TlsCertificate or TlsKey), then the path as
// given.
inline constexpr const char* kTextBatchTlsFileMissing = "%s: the file '%s' does not exist";
// Shown when only one of the two file paths is set.
inline constexpr const char* kTextBatchTlsIncomplete =
    "TlsCertificate and TlsKey must be given together";
inline constexpr const char* kTextTlsNotGenerated = "Cannot create the TLS certificate. %s";
inline constexpr const char* kTextBatchBadPort = "%s: must be a port number between 1 and 65535";
inline constexpr const char* kTextBatchUnknownKey = "%s: unknown key in the answer file";
inline constexpr const char* kTextBatchNoSuchAccount = "%s: there is no account of this name";
inline constexpr const char* kTextBatchPasswordTwice =
    "%s: the password of this account is given twice";
inline constexpr const char* kTextBatchBadSelector = "DkimSelector: %s is not a valid selector";
inline constexpr const char* kTextBatchBadDkimDomain = "DkimDomain: %s is not a valid domain name";
inline constexpr const char* kTextBatchDkimNoSelector = "DkimDomain: needs a DkimSelector";
inline constexpr const char* kTextBatchDkimNoDomain =
    "DkimSelector: there is no domain to sign for (Domains or DkimDomain)";
// The last line of a run that did not do everything ("%s": the failed steps, comma-separated).
inline constexpr const char* kTextBatchAborted =
    "The installation was aborted after these steps failed: %s";
inline constexpr const char* kTextBatchIncomplete =
    "The installation finished, but these steps failed: %s";
// Both begin with a space, so appending one directly after a question leaves a single space
// between them.
inline constexpr const char* kTextBatchAnswerYes = " Yes";
inline constexpr const char* kTextBatchAnswerNo = " No";
// Both messages point to the batch mode described in kTextBatchUsage.
inline constexpr const char* kTextNoDisplay =
    "No display found for the graphical wizard; use setup --batch FILE.";
inline constexpr const char* kTextNoGui =
    "This setup was built without the graphical wizard; use setup --batch FILE.";

}  // namespace qv::setup
