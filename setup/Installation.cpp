// The installation steps in their order, with their abort and continue rules.
#include "Installation.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "ConfigTemplates.h"
#include "DkimKey.h"
#include "Scripts.h"
#include "SendleConfig.h"
#include "ServiceControl.h"
#include "SetupFiles.h"
#include "SetupSystem.h"
#include "SetupTexts.h"
#include "Validation.h"
#include "accounts/Scramble.h"
#include "config/ConfigFile.h"
#include "text/Format.h"
#include "tls/TlsCertificate.h"

namespace qv::setup {

namespace fs = std::filesystem;

namespace {

// Each service is given by the name used to control it, the executable's file name in the
// installation directory, and its display name.
constexpr SuiteService kHollin{"Hollin", "hollin", "Quorvane SMTP Server"};
constexpr SuiteService kSortwell{"Sortwell", "sortwell", "Quorvane Mail Delivery Agent"};
constexpr SuiteService kPellar{"Pellar", "pellar", "Quorvane POP3 Server"};
constexpr SuiteService kLogmere{"Logmere", "logmere", "Quorvane SYSLOG Server"};

// Stopping and starting again go the delivery agent first; installing goes the receiver first.
constexpr std::array kStopStartOrder{kSortwell, kHollin, kPellar, kLogmere};
constexpr std::array kInstallOrder{kHollin, kSortwell, kPellar, kLogmere};

// These are copied from the source directory into the installation directory in this order, and
// the first copy that fails aborts the installation.
constexpr std::array kProgramFiles{"aliases", "liesmich.txt", "sortwell", "pellar", "readme.txt",
                                   "sendle",  "hollin",       "logmere",  "setup"};
// The sample alias list is copied only where there is none: an update must not replace the
// administrator's own aliases.
constexpr const char* kSampleAliases = "aliases";
constexpr const char* kManual = "Ostrell.pdf";

constexpr mode_t kFileMode = 0644;
constexpr mode_t kScriptMode = 0755;
// Password and DKIM key files are readable by their owner only; scripts are executable.
constexpr mode_t kPasswordMode = 0600;

class CInstallation {
  public:
    CInstallation(ISetupSystem& system, const InstallChoices& choices,
                  const ConfigSnapshot& snapshot, const std::string& sourceDir)
        : system_(system),
          choices_(choices),
          snapshot_(snapshot),
          sourceDir_(sourceDir),
          dirs_(SettleMailDirectories(choices, snapshot)) {}

    // A step that returns false ends the run as Aborted. Steps that return nothing record their
    // failure and the run goes on, so that Incomplete lists every failed step. Because of
    // short-circuiting, a failed step also keeps the later steps of its condition from running.
    InstallReport Run() {
        // The services are stopped before their program files are copied over.
        if (!StopServices() || !SetEnvironment() || !CopyProgramFiles()) return Aborted();
        CopyManual();
        if (!WriteCertificate() || !WriteConfigFiles() || !WriteSendleConfig()) return Aborted();
        CreateMailDirectories();
        RemoveDeletedAccounts();
        WriteAccounts();
        if (!WriteScripts()) return Aborted();
        WriteSchedule();
        // A new installation registers the services. An update only starts again those that are
        // stopped, and a failure there aborts the run.
        if (choices_.newInstallation) {
            InstallServices();
        } else if (!RestartServices()) {
            return Aborted();
        }
        return {failedSteps_.empty() ? InstallResult::Done : InstallResult::Incomplete,
                failedSteps_};
    }

  private:
    InstallReport Aborted() {
        // The status window is hidden on every abort, whatever step left it shown.
        system_.HideStatus();
        return {InstallResult::Aborted, failedSteps_};
    }

    // Notes the failed step and shows the message with the status window hidden; false, so
    // callers can return it.
    bool Fail(const std::string& step, const std::string& message) {
        // Every failure is recorded, including those that do not abort, so the report can name
        // them all.
        failedSteps_.push_back(step);
        system_.HideStatus();
        system_.ShowMessage(message);
        return false;
    }

    bool StopServices() {
        for (const SuiteService& service : kStopStartOrder) {
            // Services that are not running are neither stopped nor waited for.
            if (QueryServiceState(system_, service.name) != UnitState::Running) continue;
            system_.ShowStatus(Format(kTextStopping, service.name));
            if (!StopServiceAndWait(system_, service.name)) {
                return Fail(Format(kTextStopping, service.name),
                            Format(kTextNotStopped, service.name));
            }
        }
        system_.HideStatus();
        return true;
    }

    bool SetEnvironment() {
        SystemError error;
        if (system_.SetMachineEnvironment(kConfigDirVariable, choices_.directory, error)) {
            return true;
        }
        return Fail(kTextStepEnvironment, error.Format());
    }

    bool CopyProgramFiles() {
        for (const char* name : kProgramFiles) {
            // The names are compared as text, since comparing the two const char* values would
            // compare addresses.
            if (name == std::string_view(kSampleAliases) && fs::exists(choices_.directory + name)) {
                continue;
            }
            if (!CopyToDirectory(system_, sourceDir_ + name, choices_.directory)) {
                return Fail(Format(kTextStepCopy, name), Format(kTextNotCopied, name));
            }
        }
        system_.HideStatus();
        return true;
    }

    void CopyManual() {
        // When the installation directory is the source directory, the manual is already there.
        if (SamePath(sourceDir_, choices_.directory)) return;
        const std::string docDir = choices_.directory + "doc/";
        std::error_code ec;
        fs::create_directories(docDir, ec);
        if (!CopyToDirectory(system_, sourceDir_ + kManual, docDir)) {
            // A manual that cannot be copied is recorded as a failure but does not stop the
            // installation.
            Fail(Format(kTextStepCopy, kManual), kTextManualNotCopied);
        }
        system_.HideStatus();
    }

    bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
        SystemError error;
        if (WriteFileAtomically(path, text, mode, error)) return true;
        // Any failed write records its step and shows the path with the system's error.
        return Fail(Format(kTextStepWrite, path), Format(kTextCannotWrite, path, error.Format()));
    }

    // The self-signed certificate, when asked for, in a directory only root may enter.
    bool WriteCertificate() {
        const TlsChoice& tls = choices_.tls;
        if (tls.source != TlsSource::SelfSigned) return true;
        std::error_code ec;
        const fs::path directory = fs::path(tls.keyFile).parent_path();
        fs::create_directories(directory, ec);
        // The directory is limited to its owner; errors here are ignored, and certificate
        // generation reports any real problem.
        fs::permissions(directory, fs::perms::owner_all, ec);
        std::string reason;
        if (WriteSelfSignedCertificate({tls.hostName}, tls.certificateFile, tls.keyFile, reason))
            return true;
        return Fail(kTextStepCertificate, Format(kTextTlsNotGenerated, reason));
    }

    bool WriteConfigFiles() {
        for (const ConfigFileText& file : BuildConfigFiles(choices_, snapshot_)) {
            // The first file that cannot be written stops the loop and aborts the installation.
            if (!WriteFile(choices_.directory + file.name, file.text, kFileMode)) return false;
        }
        // The "syslog" directory named by the template is created only when logmere.cfg comes from
        // it.
        if (UsesLogTemplate(snapshot_)) CreateQuietly(choices_.directory + "syslog");
        return true;
    }

    // The key of the chosen selector is made once: a key that is already there (from an
    // earlier run) stays, since its public half may be published already. The path of the
    // key, or empty when there is none.
    std::string SettleDkimKey() {
        if (choices_.dkimSelector.empty()) return {};
        const std::string path = choices_.directory + DkimKeyFileName(choices_.dkimSelector);
        // A readable key at this path is kept, and its public half is what gets published again.
        publicKey_ = DkimPublicKeyOfFile(path);
        if (!publicKey_.empty()) return path;
        const std::optional<DkimKeyPair> pair = GenerateDkimKey();
        if (!pair) {
            Fail(kTextStepDkimKey, kTextDkimKeyFailed);
            return {};
        }
        // The private key is written owner-only; if the write fails, no key path is returned.
        if (!WriteFile(path, pair->privatePem, kPasswordMode)) return {};
        publicKey_ = pair->publicBase64;
        return path;
    }

    // A new installation gets the file; an existing one is the administrator's and only
    // takes the DKIM keys asked for now.
    bool WriteSendleConfig() {
        const std::string path = choices_.directory + sendle::kSendleConfigFile;
        std::string existing;
        const bool exists = fs::exists(path);
        // An existing file stays untouched when no DKIM key is asked for, or when it cannot be
        // read.
        if (exists && (choices_.dkimSelector.empty() || !ReadWholeFile(path, existing))) {
            return true;
        }
        const std::string dkimKey = SettleDkimKey();
        // An existing file also stays as it is when no key could be settled. A new file is written
        // even then, with its keys as comments.
        if (exists && dkimKey.empty()) return true;
        const std::string text = exists ? SendleConfigWithDkim(existing, choices_, dkimKey)
                                        : SendleConfigText(choices_, dkimKey);
        if (!WriteFile(path, text, kFileMode)) return false;
        if (!dkimKey.empty()) {
            // The DNS record to publish is shown only when Sendle has been given a key.
            system_.ShowMessage(
                Format(kTextDkimPublish, choices_.dkimDomain,
                       DkimRecord(choices_.dkimSelector, choices_.dkimDomain, publicKey_)));
        }
        return true;
    }

    static void CreateQuietly(const std::string& directory) {
        std::error_code ec;
        fs::create_directories(directory, ec);
    }

    void CreateMailDirectories() {
        // Errors are ignored here; a directory that could not be created shows up in the later
        // steps that write into it.
        for (const std::string* dir : {&dirs_.spool, &dirs_.queue, &dirs_.outgoing, &dirs_.error}) {
            CreateQuietly(*dir);
        }
    }

    bool IsChosenAccount(const std::string& name) const {
        return std::any_of(choices_.accounts.begin(), choices_.accounts.end(),
                           [&](const Account& account) { return account.name == name; });
    }

    static bool HoldsMail(const std::string& directory) {
        std::error_code ec;
        // A missing directory counts as holding no mail.
        for (const auto& entry : fs::directory_iterator(directory, ec)) {
            if (entry.path().extension() == ".eml") return true;
        }
        return false;
    }

    void RemoveDeletedAccounts() {
        for (const Account& existing : snapshot_.accounts) {
            if (IsChosenAccount(existing.name)) continue;
            // The spool path has no final "/", so one is added.
            const std::string directory = dirs_.spool + "/" + existing.name;
            // An account without ".eml" files is deleted without asking; one that holds mail is
            // deleted only if the administrator agrees.
            if (HoldsMail(directory) &&
                !system_.Ask(Question::DeleteAccountWithMail,
                             Format(kTextDeleteAccountWithMail, existing.name))) {
                continue;
            }
            DeleteTree(directory);
        }
    }

    bool WriteAccount(const Account& account) {
        // An unusable name writes nothing and is reported by WriteAccounts.
        if (!IsUsableAccountName(account.name)) return false;
        const std::string directory = dirs_.spool + "/" + account.name;
        std::error_code ec;
        fs::create_directories(directory, ec);
        SystemError error;
        // Directory creation is checked first, and the password file is written only after the
        // config file succeeds. The password is scrambled with the account name and kept
        // owner-only.
        return !ec &&
               WriteFileAtomically(directory + "/config",
                                   std::string(kTextLineAccountConfig) + "\r\n", kFileMode,
                                   error) &&
               WriteFileAtomically(directory + "/password",
                                   ScramblePassword(account.name, account.password) + "\r\n",
                                   kPasswordMode, error);
    }

    void WriteAccounts() {
        for (const Account& account : choices_.accounts) {
            // One failed account is recorded, and the remaining accounts are still written.
            if (!WriteAccount(account)) {
                Fail(Format(kTextStepAccount, account.name),
                     Format(kTextAccountFailed, account.name));
            }
        }
    }

    bool WriteScripts() {
        // sendmail.cmd goes into the installation directory and newmail.cmd into the outgoing
        // directory; a failure of the first skips the second.
        return WriteFile(choices_.directory + "sendmail.cmd",
                         SendmailScript(choices_, dirs_.outgoing), kScriptMode) &&
               WriteFile(dirs_.outgoing + "/newmail.cmd", NewmailScript(choices_), kScriptMode);
    }

    // The cron file is written on every run, with no runs when mail goes out at once.
    void WriteSchedule() {
        CScheduleFile schedule(choices_.directory);
        // Runs are added only when all three conditions hold; otherwise an empty schedule is
        // written, which replaces any earlier runs.
        if (choices_.atSpecificTimes && choices_.schedulingEnabled && !choices_.times.empty()) {
            system_.ShowStatus(kTextCreatingSchedule);
            for (const std::string& time : choices_.times) {
                schedule.AddScheduledRun(std::chrono::milliseconds(ScheduleMilliseconds(time)),
                                         choices_.directory + "sendmail.cmd");
            }
        }
        SystemError error;
        // A schedule that cannot be written is recorded, and the installation goes on.
        if (!system_.WriteScheduleFile(schedule.Text(), error))
            Fail(kTextStepSchedule, error.Format());
        system_.HideStatus();
    }

    void InstallServices() {
        for (const SuiteService& service : kInstallOrder) {
            const std::string step = Format(kTextInstalling, service.name);
            system_.ShowStatus(step);
            SystemError error;
            // Each service is first removed, so a registration left from before is replaced. If
            // removal fails, installing is not tried, and that failure's error is what gets
            // reported.
            if (!RemoveService(system_, service.name, error) ||
                !InstallService(system_, service.name, choices_.directory + service.executable,
                                service.displayName, choices_.directory, error)) {
                Fail(step, error.Format());
            }
        }
        system_.HideStatus();
        // The reboot question is asked even when a service failed to install.
        if (system_.Ask(Question::Reboot, kTextRebootQuestion)) {
            SystemError error;
            if (!system_.RebootSystem(error)) Fail(kTextStepReboot, kTextRebootFailed);
        }
    }

    bool RestartServices() {
        for (const SuiteService& service : kStopStartOrder) {
            // Only stopped services are started, in the same delivery-first order used to stop
            // them.
            if (QueryServiceState(system_, service.name) != UnitState::Stopped) continue;
            system_.ShowStatus(Format(kTextStarting, service.name));
            if (!StartServiceAndWait(system_, service.name)) {
                return Fail(Format(kTextStarting, service.name),
                            Format(kTextNotStarted, service.name));
            }
        }
        system_.HideStatus();
        system_.ShowMessage(kTextRestarted);
        return true;
    }

    ISetupSystem& system_;
    // These are references, so the choices and the snapshot must outlive the object, as they do
    // within RunInstallation.
    const InstallChoices& choices_;
    const ConfigSnapshot& snapshot_;
    const std::string sourceDir_;
    const MailDirectories dirs_;
    std::vector<std::string> failedSteps_;
    // SettleDkimKey sets this and WriteSendleConfig reads it for the DNS record.
    std::string publicKey_;  // of the DKIM key, base64
};

}  // namespace

InstallReport RunInstallation(ISetupSystem& system, const InstallChoices& choices,
                              const ConfigSnapshot& snapshot, const std::string& sourceDir) {
    // Each installation uses a fresh object, so the recorded failures and the DKIM key never carry
    // over from one run to the next.
    return CInstallation(system, choices, snapshot, sourceDir).Run();
}

}  // namespace qv::setup
