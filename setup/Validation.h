// The checks of the wizard's pages, shared by the graphical wizard and the batch mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InstallChoices.h"

namespace qv::setup {

class ISetupSystem;

// Dotted address check: the trimmed text, counting only digits and dots, holds exactly three
// dots and four decimal numbers below 256.
bool IsValidAddress(std::string_view text);

// The characters the wizard's address fields take: digits and ".".
bool IsAddressCharacter(char c);

// The characters the wizard's domain and account fields take (after turning letters to lower
// case): letters "a" to "z", digits, "-" and ".".
bool IsNameCharacter(char c);

// An address as the wizard's fields can hold it: the trimmed text has only address characters
// and passes the address check. Texts that did not come through those fields (answer files)
// are checked with this, so that "1a.2b.3c.4d" or "127.0.0.1/8" is not taken for an address.
bool IsAddressText(std::string_view text);

// A domain or account name as the wizard's fields can hold it: not empty, name characters only.
bool IsNameText(std::string_view text);

// The relay ranges of a configured "AllowRelay" value: only digits, ".", "/" and "," kept,
// split at commas, an entry kept when it has "/" after its first character and valid
// addresses on both sides.
std::vector<std::string> RelayRangesFromConfig(std::string_view value);

// Page 1 without its one side effect: trims the text and gives it a final "/"; it must be an
// absolute path without control characters on a fixed file system, and the path or its
// nearest existing part must be a directory. Every failure shows its message. Nothing is
// created; the normalised directory is returned on success.
std::optional<std::string> CheckInstallDirectory(ISetupSystem& system, std::string_view text);

// A checked directory that does not exist yet is created with its parents after asking.
// False (with the system's message on a failed creation) when it is missing afterwards.
bool CreateInstallDirectory(ISetupSystem& system, const std::string& directory);

// Page 1: CheckInstallDirectory, then CreateInstallDirectory.
std::optional<std::string> ValidateInstallDirectory(ISetupSystem& system, std::string_view text);

// Hour and minute fields when they are left: empty, or digits below the limit (24 or 60).
bool IsValidTimeField(std::string_view text, int limit);

// The schedule entry of an hour and a minute as typed: each shorter than two characters gets
// one "0" in front ("7","5" -> "07:05"; "7","" -> "07:0").
std::string ScheduleEntry(std::string_view hour, std::string_view minute);

// Milliseconds after midnight of an entry "HH:MM" (an empty part counts as 0).
long ScheduleMilliseconds(std::string_view entry);

// The TLS answers as given: by the answer file's keys or by the wizard's TLS section.
struct TlsAnswers {
    TlsSource source = TlsSource::None;
    std::string certificateFile;  // Existing: the files the host has
    std::string keyFile;
    std::string hostName;  // SelfSigned: the certificate's name (empty: this machine's name)
    bool implicitPorts = false;
};

// A certificate or key path the configuration files can name: the trimmed text names a
// regular file and holds no control character (a line break would end the configuration line).
// A relative path is taken under the installation's `directory`, where the services look.
bool IsUsableTlsFile(std::string_view path, const std::string& directory);

// The TLS choice for an installation in `directory` (ending with "/"): without TLS nothing
// else counts; a self-signed pair goes to "tls/" of the directory; existing files must both
// be given and be usable. A failed check shows its message and gives nothing.
std::optional<TlsChoice> CheckTlsAnswers(ISetupSystem& system, const TlsAnswers& answers,
                                         const std::string& directory);

// The list of the last page: the lines of the summary.
std::vector<std::string> BuildSummary(const InstallChoices& choices);

// The summary's lines about outgoing mail: the new sendle.cfg (where the directory has none)
// and the DKIM record to be made.
std::vector<std::string> SendleSummary(const InstallChoices& choices, bool hasSendleConfig);

// Account names the services can serve: not empty and not beginning with "." (the account
// scan skips such directories, and "." or ".." would name the spool directory itself).
bool IsUsableAccountName(std::string_view name);

}  // namespace qv::setup
