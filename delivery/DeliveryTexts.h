// Every log text of the delivery agent, and the texts for the causes of a queue file that
// cannot be read, in one place.
#pragma once

#include <string>

#include "store/FileError.h"

namespace qv::sortwell {

// Service start-up and stop.
inline constexpr const char* kTextLaunching = "Quorvane Mail Delivery Agent launching...";
inline constexpr const char* kTextLaunched =
    "Quorvane Mail Delivery Agent launched and fully operational";
inline constexpr const char* kTextShuttingDown = "Quorvane Mail Delivery Agent shutting down...";
inline constexpr const char* kTextShutDown = "Quorvane Mail Delivery Agent shut down";
inline constexpr const char* kTextNoConfiguration = "could not load configuration";
inline constexpr const char* kTextNoUsers = "couldn't read users";
inline constexpr const char* kTextNoDomains = "couldn't read domains";
inline constexpr const char* kTextNoAliases = "couldn't read aliases";

// The queue loop.
inline constexpr const char* kTextNoQueueDir = "Couldn't find QueueDir";
inline constexpr const char* kTextReloadUsersFailed = "couldn't reload user-list";
inline constexpr const char* kTextReloadDomainsFailed = "couldn't reload 'domains'-file";
inline constexpr const char* kTextReloadAliasesFailed = "couldn't reload 'aliases'-file";
inline constexpr const char* kTextDeliveryFailed = "Error while delivering mail %s";  // file name
inline constexpr const char* kTextErrorMoveFailed = "Error while processing error with mail %s";

// Delivery of one queue file.
inline constexpr const char* kTextReadFailed = "Reading Mailfile from Spool failed: ";  // + cause
inline constexpr const char* kTextReceiverEmpty = "Receiver empty";
inline constexpr const char* kTextNoAccountConfig = "couldn't load account config";
inline constexpr const char* kTextErrorCopyFailed = "couldn't write mailfile to error-directory";
inline constexpr const char* kTextQueueDeleteFailed =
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

// A "%s" format of the texts above filled with one file name.
inline std::string FormatWithName(const char* format, const std::string& name) {
    std::string text = format;
    const auto at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

}  // namespace qv::sortwell
