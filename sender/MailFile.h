// Loading an outgoing message file into its envelope and the bytes of its DATA phase.
#pragma once

#include <string>

#include "store/LockedFile.h"

namespace qv::sendle {

// The name that stands for standard input (console mode).
inline constexpr const char* kConsoleFileName = "con";

enum class LoadResult {
    Loaded,  // envelope and DATA buffer are filled; the file's lock is held
    Failed,  // the reason was written to standard output
    InUse,   // another run holds or has just sent the file: leave it to that run
};

// In console mode the path is "con" and the message is read from standard input instead (a
// file of that name is never read or removed). `sender` and `recipient` come in as the command
// line's overrides (empty: none) and go out as the envelope. `data` receives the message without
// envelope lines, ending in CR LF "." CR LF. A file is read under its exclusive lock, which `lock`
// keeps until the caller has deleted or left the file, so two runs never send one file twice.
LoadResult LoadMailFile(const std::string& path, std::string& sender, std::string& recipient,
                        std::string& data, CLockedFile& lock, bool console = false);

// Removes a sent file while its lock is still held, then releases the lock. A failed
// delete is not reported.
void DeleteSentFile(const std::string& path, CLockedFile& lock);

}  // namespace qv::sendle
