// Every log text of the delivery agent, and the texts for the causes of a queue file that
// cannot be read, in one place.
#pragma once

#include <array>
#include <string>

#include "store/FileError.h"

namespace qv::sortwell {

// Service start-up and stop.
inline constexpr const char* kLogNoUsers = "couldn't read users";
inline constexpr const char* kLogNoDomains = "couldn't read domains";
inline constexpr const char* kLogNoAliases = "couldn't read aliases";

// The queue loop.
inline constexpr const char* kLogNoQueueDir = "Couldn't find QueueDir";
inline constexpr const char* kLogReloadUsersFailed = "couldn't reload user-list";
inline constexpr const char* kLogReloadDomainsFailed = "couldn't reload 'domains'-file";
inline constexpr const char* kLogReloadAliasesFailed = "couldn't reload 'aliases'-file";
inline constexpr const char* kLogDeliveryFailed = "Error while delivering mail %s";  // file name
inline constexpr const char* kLogErrorMoveFailed = "Error while processing error with mail %s";

// Delivery of one queue file.
inline constexpr const char* kLogReadFailed = "Reading Mailfile from Spool failed: ";  // + cause
inline constexpr const char* kLogReceiverEmpty = "Receiver empty";
inline constexpr const char* kLogNoAccountConfig = "couldn't load account config";
inline constexpr const char* kLogErrorCopyFailed = "couldn't write mailfile to error-directory";
inline constexpr const char* kLogQueueDeleteFailed =
    "couldn't delete mailfile from queue-directory";

// Texts of the file-error causes, indexed by the cause's number. None and sharing violation
// are never logged (the file is left for a later pass), so their slots stay empty.
inline constexpr std::array<const char*, 15> kFileErrorTexts = {
    "",
    "An unspecified error occurred.",
    "The file could not be located.",
    "All or part of the path is invalid.",
    "The permitted number of open files was exceeded.",
    "The file could not be accessed.",
    "There was an attempt to use an invalid file handle.",
    "The current working directory cannot be removed.",
    "There are no more directory entries.",
    "There was an error trying to set the file pointer.",
    "There was a hardware error.",
    "",
    "There was an attempt to lock a region that was already locked.",
    "The disk is full.",
    "The end of file was reached.",
};
inline constexpr const char* kTextUnknownFileError = "Unknown error.";

// The text of a cause; "Unknown error." for a number outside the table.
inline std::string FileErrorText(FileErrorCause cause) {
    const auto index = static_cast<std::size_t>(cause);
    return index < kFileErrorTexts.size() ? kFileErrorTexts[index] : kTextUnknownFileError;
}

}  // namespace qv::sortwell
