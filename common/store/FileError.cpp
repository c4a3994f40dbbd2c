// Mapping of system errors onto the file-error causes, and their texts.
#include "store/FileError.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>

#include "text/PathText.h"

namespace qv {
namespace {

// Indexed by the cause's number.
constexpr std::array<const char*, 15> kCauseTexts = {
    "No error occurred.",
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
    "SHARE.EXE was not loaded, or a shared region was locked.",
    "There was an attempt to lock a region that was already locked.",
    "The disk is full.",
    "End of file",
};
constexpr const char* kTextUnknownCause = "Unknown error";

// ENOENT covers both a missing file and a missing directory on the way; the parent tells.
bool ParentDirectoryExists(const char* path) {
    if (path == nullptr) return true;
    const std::string parent = DirectoryOf(path);
    struct stat info {};
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// ENOENT is the only errno whose cause depends on `path`. A null path counts as an existing
// parent, so it maps to FileNotFound. Errno values not listed here, including EINTR and
// EAGAIN-like codes that are not the same as EWOULDBLOCK, fall to Generic.
FileErrorCause FileErrorCauseFromErrno(int err, const char* path) {
    switch (err) {
        case 0:
            return FileErrorCause::None;
        case ENOENT:
            // When stat of the parent fails or finds something other than a directory, the
            // directory on the way is what was missing. For example, "/no/such/dir/file" gives
            // BadPath, while "/tmp/absent" gives FileNotFound.
            return ParentDirectoryExists(path) ? FileErrorCause::FileNotFound
                                               : FileErrorCause::BadPath;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FileErrorCause::BadPath;
        case EMFILE:
        case ENFILE:
            return FileErrorCause::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return FileErrorCause::AccessDenied;
        case EBADF:
            return FileErrorCause::InvalidFile;
        // flock with LOCK_NB fails with EWOULDBLOCK when another opener holds an incompatible
        // lock. That is how CLockedFile reports a busy file.
        case EWOULDBLOCK:
            return FileErrorCause::SharingViolation;
        case EDEADLK:
        case ENOLCK:
            return FileErrorCause::LockViolation;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileErrorCause::DiskFull;
        case EIO:
            return FileErrorCause::HardIO;
        case ESPIPE:
        case EOVERFLOW:
            return FileErrorCause::BadSeek;
        case EMLINK:
            return FileErrorCause::DirectoryFull;
        default:
            return FileErrorCause::Generic;
    }
}

// The enum's numbers 0 to 14 index the 15 texts directly. Any other value cast into the enum, such
// as 15 or -1 (which wraps to a huge index), gets kTextUnknownCause.
const char* FileErrorCauseText(FileErrorCause cause) {
    const auto index = static_cast<std::size_t>(cause);
    return index < kCauseTexts.size() ? kCauseTexts[index] : kTextUnknownCause;
}

void SetFileError(CFileError* record, int err, const char* path) {
    // Without a record nothing is computed, so the stat of the parent directory for ENOENT is also
    // skipped.
    if (record == nullptr) return;
    record->cause = FileErrorCauseFromErrno(err, path);
}

}  // namespace qv
