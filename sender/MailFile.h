// One outgoing message file, loaded for sending: its path, its lock, its envelope and the bytes
// of its DATA phase, with what happens to the file once the message is sent or given up.
#pragma once

#include <ctime>
#include <string>

#include "store/LockedFile.h"

namespace qv::sendle {

// The name that stands for standard input (console mode).
inline constexpr const char* kConsoleFileName = "con";

enum class LoadResult {
    Loaded,  // envelope and DATA bytes are filled; the file's lock is held
    Failed,  // the reason was written to standard output
    InUse,   // another run holds or has just sent the file: leave it to that run
};

class COutgoingMail {
  public:
    // Reads the file under its exclusive lock, which the mail keeps until the file is deleted
    // or given up, so two runs never send one file twice. In console mode the path is "con"
    // and the message is read from standard input instead (a file of that name is never read
    // or removed). `sender` and `recipient` are the command line's overrides (empty: none); the
    // envelope comes from them or from the file.
    LoadResult Load(const std::string& path, std::string sender, std::string recipient,
                    bool console = false);

    // Load with the line for a file that was not loaded: the fatal error, or the skip of a
    // file another run holds.
    LoadResult LoadAndReport(const std::string& path, std::string sender, std::string recipient,
                             bool console = false);

    const std::string& Path() const { return path_; }
    const std::string& Sender() const { return sender_; }
    const std::string& Recipient() const { return recipient_; }
    // The message without envelope lines, ending in CR LF "." CR LF.
    const std::string& Data() const { return data_; }

    // The null sender, for a run that sends bounces.
    void ClearSender() { sender_.clear(); }

    // When the file was last written; the present time when that cannot be read.
    std::time_t FileTime() const;

    // Removes the sent file while its lock is still held, then releases the lock. A failed
    // delete is not reported.
    void DeleteSent();

    // Moves the file under its own name into `directory` (never replacing a file there) and
    // syncs both directories; the lock is released once the file is moved. False when the file
    // could not be moved: it stays, still locked.
    bool MoveTo(const std::string& directory);

  private:
    std::string path_;
    std::string sender_;
    std::string recipient_;
    std::string data_;
    CLockedFile lock_;
};

}  // namespace qv::sendle
