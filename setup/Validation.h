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

// The relay ranges of a configured "AllowRelay" value: only digits, ".", "/" and "," kept,
// split at commas, an entry kept when it has "/" after its first character and valid
// addresses on both sides.
std::vector<std::string> RelayRangesFromConfig(std::string_view value);

// Page 1: trims the text and gives it a final "/"; it must be an absolute path without
// control characters on a fixed file system; a missing directory is created after asking.
// Every failure shows its message. The normalised directory is returned on success.
std::optional<std::string> ValidateInstallDirectory(ISetupSystem& system, std::string_view text);

// Hour and minute fields when they are left: empty, or digits below the limit (24 or 60).
bool IsValidTimeField(std::string_view text, int limit);

// The schedule entry of an hour and a minute as typed: each shorter than two characters gets
// one "0" in front ("7","5" -> "07:05"; "7","" -> "07:0").
std::string ScheduleEntry(std::string_view hour, std::string_view minute);

// Milliseconds after midnight of an entry "HH:MM" (an empty part counts as 0).
long ScheduleMilliseconds(std::string_view entry);

// The list of the last page: the lines of the summary.
std::vector<std::string> BuildSummary(const InstallChoices& choices);

// Account names the services can serve: not empty and not beginning with "." (the account
// scan skips such directories, and "." or ".." would name the spool directory itself).
bool IsUsableAccountName(std::string_view name);

}  // namespace qv::setup
