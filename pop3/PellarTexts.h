// Every POP3 reply and every log text of Pellar, in one place so that they can be checked
// against each other at a glance. Replies carry their CR LF; the places are filled by qv::Format.
#pragma once

#include <string_view>

namespace qv::pellar {

// Identity of the service.
inline constexpr const char* kServiceName = "Pellar";
inline constexpr const char* kDisplayName = "Quorvane POP3 Server";
inline constexpr const char* kProgramName = "pellar";
inline constexpr const char* kConfigFileName = "pellar.cfg";

// Replies.
inline constexpr const char* kReplyGreeting = "+OK %s %s Version %d.%02d.%04d.%d\r\n";
inline constexpr const char* kReplyPasswordRequired = "+OK password required\r\n";
inline constexpr const char* kReplyPasswordIncorrect = "-ERR password incorrect\r\n";
// Sizes are written with "%lld" so that a maildrop beyond 2 GiB is still counted right.
inline constexpr const char* kReplyStatus = "+OK %d %lld\r\n";
inline constexpr const char* kReplyServerReady = "+OK server ready\r\n";
inline constexpr const char* kReplyServerReset = "+OK server reset\r\n";
inline constexpr const char* kReplyGoodbye = "+OK goodbye\r\n";
inline constexpr const char* kReplyNotImplemented = "-ERR command not implemented\r\n";
inline constexpr const char* kReplyCommandNotImplemented = "-ERR command %s not implemented\r\n";
inline constexpr const char* kReplyOctets = "+OK %lld octets\r\n";
inline constexpr const char* kReplyRetrNoNumber =
    "-ERR you must specify the mail to be retrieved\r\n";
inline constexpr const char* kReplyDeleNoNumber =
    "-ERR you must specifiy the mail to be deleted\r\n";
inline constexpr const char* kReplyNotAvailable = "-ERR mail %d not available\r\n";
inline constexpr const char* kReplyMarkedForDeletion = "+OK mail %d marked for deletion\r\n";
inline constexpr const char* kReplyTopFirstLine = "+OK\r\n";
inline constexpr const char* kReplyTopNoArguments =
    "-ERR you must specify the mail and the number of lines\r\n";
inline constexpr const char* kReplyCapabilityHead = "+OK capability list follows\r\n";
inline constexpr const char* kReplyCapabilities = "TOP\r\nUIDL\r\n";
inline constexpr const char* kReplyCapabilityUser = "USER\r\n";
inline constexpr const char* kReplyCapabilityStls = "STLS\r\n";
inline constexpr const char* kReplyBeginTls = "+OK begin TLS negotiation\r\n";
inline constexpr const char* kReplyTlsActive = "-ERR command not permitted when TLS active\r\n";
inline constexpr const char* kReplyTlsRequired =
    "-ERR TLS required for authentication, use STLS\r\n";
inline constexpr const char* kReplyLineTooLong = "-ERR line too long\r\n";
inline constexpr const char* kReplyListingHead = "+OK %d messages %lld (octets)\r\n";
inline constexpr const char* kReplyListingLine = "%d %lld\r\n";
inline constexpr const char* kReplyUniqueId = "+OK %d %s\r\n";
inline constexpr const char* kReplyUniqueIdHead = "+OK\r\n";
inline constexpr const char* kReplyUniqueIdLine = "%d %s\r\n";
inline constexpr const char* kReplyListEnd = ".\r\n";
// Follows the bytes of a message in RETR and TOP answers.
inline constexpr std::string_view kReplyMessageTerminator = "\r\n.\r\n";
// Stands between the header part and the body lines of a TOP answer.
inline constexpr std::string_view kTopHeaderEnd = "\r\n\r\n";

// Log texts of the service.
inline constexpr const char* kLogNoSocket = "could not setup socket";
inline constexpr const char* kLogNoListen = "could not let socket listen";
inline constexpr const char* kLogThreadFailed = "Could not create new session thread";

// Log texts of a session.
inline constexpr const char* kLogGreetingFailed = "socket error while greeting";
inline constexpr const char* kLogUserFailed = "socket error while USER";
inline constexpr const char* kLogPassIncorrectFailed = "socket error while PASS incorrect";
inline constexpr const char* kLogPassFailed = "socket error while PASS";

// Log texts of the maildrop.
inline constexpr const char* kLogNoUserName = "No user name specified!";
inline constexpr const char* kLogNoAccountDirectory = "Couldn't open account directory!";
inline constexpr const char* kLogNoPasswordFile = "couldn't open password file!";
inline constexpr const char* kLogUnknownAccount = "Unknown mail-account!";
inline constexpr const char* kLogNoMemoryForAccount = "Not enough memory to load account!";
inline constexpr const char* kLogNoDirectory =
    "Couldn't change the working drive and directory: %s!";
inline constexpr const char* kLogInsufficientMemory = "Insufficient memory.";
inline constexpr const char* kLogReadFailed = "Exception when reading file.";
// A file that cannot be opened is logged with the common text of its cause (store/FileError.h).
inline constexpr const char* kLogNoDotInName = "Couldn't find '.' within mail filename!";

}  // namespace qv::pellar
