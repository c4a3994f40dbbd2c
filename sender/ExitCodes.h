// Sendle's exit codes, in one place: the dialogues return them and the main sequence passes
// them on.
#pragma once

namespace qv::sendle {

inline constexpr int kExitSent = 0;            // sent, or left to another run holding the file
inline constexpr int kExitUsage = 0;           // the usage text was shown
inline constexpr int kExitNoSockets = 1;       // no socket could be had
inline constexpr int kExitRetryLater = 2;      // MX lookup failed, or the TLS asked for not given
inline constexpr int kExitNoConnection = 3;    // the connection failed
inline constexpr int kExitNoFiles = 4;         // the file specification matched nothing
inline constexpr int kExitDialogueFailed = 5;  // greeting, HELO, a message or QUIT refused
inline constexpr int kExitNoAt = 6;            // the recipient has no "@"
inline constexpr int kExitCannotContinue = 7;  // a file not loaded, or the server not reset
inline constexpr int kExitSomeMxFailed = 255;  // several files to their exchangers, one failed

}  // namespace qv::sendle
