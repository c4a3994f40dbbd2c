// Every log text of the delivery agent, and the texts for the causes of a queue file that
// cannot be read, in one place.
#pragma once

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

// Texts of the file-error causes: the common wording, but for the end of file and a number
// outside the causes. None and sharing violation are never logged (the file is left for a
// later pass), so they have no text.
inline constexpr const char* kTextEndOfFileReached = "The end of file was reached.";
inline constexpr const char* kTextUnknownFileError = "Unknown error.";

inline std::string FileErrorText(FileErrorCause cause) {
    const auto number = static_cast<int>(cause);
    if (number < 0 || number > static_cast<int>(FileErrorCause::EndOfFile))
        return kTextUnknownFileError;
    if (cause == FileErrorCause::None || cause == FileErrorCause::SharingViolation) return "";
    if (cause == FileErrorCause::EndOfFile) return kTextEndOfFileReached;
    return FileErrorCauseText(cause);
}

}  // namespace qv::sortwell
