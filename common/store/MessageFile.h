// Message files: the names of new ones (time stamp and counter), the per-process file counter
// and the writer that makes a file visible only once it is complete and on disk. The message
// model's Load and Save are defined here too, so that the model needs no file writer.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "store/FileError.h"
#include "store/Message.h"

namespace qv {

// "%04d%02d%02d%02d%02d%02d%04d" + ".eml" of the local time and a counter value (the counter
// grows beyond four digits when it passes 9999).
std::string MessageFileName(const std::tm& local, unsigned counter);

// The process-wide file counter: starts at 0, shared by every thread.
class CFileCounter {
  public:
    // Returns the current value and raises the counter by one, atomically (the receiver).
    unsigned Take() { return next_.fetch_add(1); }
    // The current value, unchanged (the delivery agent, which raises it after a delivery).
    unsigned Current() const { return next_.load(); }
    void Raise() { next_.fetch_add(1); }
    // Raises the counter above `used` if it is not already, so that a value a commit had to
    // skip to is not formed again.
    void RaiseAbove(unsigned used);

  private:
    std::atomic<unsigned> next_{0};
};

// A new message file on its way into a directory:
//   Write   renders the message into a temporary file of that directory (a name that does
//           not match "*.eml"), fsyncs it and keeps it open under an exclusive lock;
//   Commit  links it to the first free name formed from the stamp and counter, counter+1, ...
//           (never replacing a file), removes the temporary name and fsyncs the directory;
//   Withdraw removes a committed file again (all-or-nothing queueing of several recipients);
//   Close   releases the lock; until then other programs' Load of the file fails with a
//           sharing violation, so nobody reads a file that may still be withdrawn.
// Destroying an uncommitted file removes its temporary file.
// With SyncMode::ByCaller, Write and Commit leave out their fsyncs: the caller makes the files
// durable itself (a CSyncBarrier after the writes and again after the commits).
enum class SyncMode { EachFile, ByCaller };

class CPendingMessageFile {
  public:
    explicit CPendingMessageFile(std::string directory, SyncMode sync = SyncMode::EachFile);
    CPendingMessageFile(CPendingMessageFile&& other) noexcept;
    CPendingMessageFile& operator=(CPendingMessageFile&& other) noexcept;
    CPendingMessageFile(const CPendingMessageFile&) = delete;
    CPendingMessageFile& operator=(const CPendingMessageFile&) = delete;
    ~CPendingMessageFile();

    bool Write(const CMessage& message, RenderMode mode, CFileError* error = nullptr);
    // The same with a body held outside the message (its own body is not written): the
    // receiver writes every recipient's copy from the one buffer that holds the data.
    bool Write(const CMessage& headers, RenderMode mode, std::string_view body,
               CFileError* error = nullptr);
    bool Commit(const std::tm& stamp, unsigned counter, CFileError* error = nullptr);
    bool Withdraw();
    // Renames the file onto `path`, replacing a file of that name (Save of a path the caller
    // chose), and fsyncs the directory.
    bool CommitReplacing(const std::string& path, CFileError* error = nullptr);
    void Close();

    bool IsCommitted() const { return committed_; }
    // After Commit: the name formed (e.g. "202612071305090000.eml", without directory), the
    // full path and the counter value it carries.
    const std::string& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }
    unsigned CounterUsed() const { return counterUsed_; }
    const std::string& Directory() const { return directory_; }

  private:
    void Abandon();

    std::string directory_;
    std::string tempPath_;
    std::string fileName_;
    std::string path_;
    unsigned counterUsed_ = 0;
    SyncMode sync_ = SyncMode::EachFile;
    int fd_ = -1;
    bool committed_ = false;
};

// Write + Commit + Close of one message in one call (the delivery agent's copies). On success
// `committed`, if given, receives the file name; the counter value is skipped upwards past
// taken names.
bool SaveNewMessageFile(const CMessage& message, const std::string& directory, RenderMode mode,
                        const std::tm& stamp, unsigned counter, CFileError* error = nullptr,
                        std::string* fileName = nullptr);

// How old a writer's temporary file must be before a service start removes it.
inline constexpr std::chrono::seconds kStaleTemporaryAge{3600};

// Removes the temporary files that writers killed mid-write left in `directory`: regular
// files named like CPendingMessageFile's temporary files, last changed more than `age` ago
// and not locked by a writer that still runs. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& directory,
                              std::chrono::seconds age = kStaleTemporaryAge);

}  // namespace qv
