// Opening message and list files under an advisory flock, the Linux stand-in for share modes.
#pragma once

#include <string>

#include "store/FileError.h"

namespace qv {

enum class ShareMode {
    Exclusive,  // no other opener ("allowing no other opener")
    Shared,     // other readers but no writer
};

// An open file descriptor with its flock; closing releases both. Move-only.
class CLockedFile {
  public:
    CLockedFile() = default;
    CLockedFile(CLockedFile&& other) noexcept;
    CLockedFile& operator=(CLockedFile&& other) noexcept;
    CLockedFile(const CLockedFile&) = delete;
    CLockedFile& operator=(const CLockedFile&) = delete;
    ~CLockedFile();

    // Opens `path` for reading and takes the lock without waiting. A lock held elsewhere
    // is FileErrorCause::SharingViolation.
    bool OpenForRead(const std::string& path, ShareMode mode, CFileError* error);

    // The same for a message file, whose name a symbolic link may have taken: the link is
    // not followed (FileErrorCause::BadPath), so no service reads, delivers or serves the
    // file it points to.
    bool OpenMessageForRead(const std::string& path, ShareMode mode, CFileError* error);

    // Reads the whole file into `data` (replacing it). False on a read error, with `data`
    // holding what was read before it; the record, if given, receives the cause. Throws
    // std::bad_alloc when the file does not fit.
    bool ReadAll(std::string& data, CFileError* error) const;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

  private:
    bool Open(const std::string& path, ShareMode mode, int extraFlags, CFileError* error);

    int fd_ = -1;
};

// Opens, locks and reads a whole file in one step (Load of a message file, Pellar's RETR).
bool ReadLockedFile(const std::string& path, ShareMode mode, std::string& data, CFileError* error);

}  // namespace qv
