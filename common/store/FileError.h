// Causes of a failed message or list file operation, and the wording of each cause.
#pragma once

namespace qv {

// The numbering is the one the delivery agent's texts are indexed by: keep it.
enum class FileErrorCause {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIO = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};

// The text of a cause ("The file could not be located."); "Unknown error" for a number outside
// the enum. The delivery agent words a few causes its own way on top of these.
const char* FileErrorCauseText(FileErrorCause cause);

// The record a caller passes to Load/Save; it stays at None unless an open (or create,
// lock, write, rename) failed.
struct CFileError {
    FileErrorCause cause = FileErrorCause::None;
};

// Maps an errno of open/flock/write/rename/link onto a cause. `path` (may be empty) lets
// ENOENT tell a missing file from a missing directory.
FileErrorCause FileErrorCauseFromErrno(int err, const char* path = nullptr);

// Stores the cause of `err` in `record` if a record was given.
void SetFileError(CFileError* record, int err, const char* path = nullptr);

}  // namespace qv
