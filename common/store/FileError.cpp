// Mapping of system errors onto the file-error causes.
#include "store/FileError.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "text/PathText.h"

namespace qv {
namespace {

// ENOENT covers both a missing file and a missing directory on the way; the parent tells.
bool ParentDirectoryExists(const char* path) {
    if (path == nullptr) return true;
    const std::string parent = DirectoryOf(path);
    struct stat info {};
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileErrorCause FileErrorCauseFromErrno(int err, const char* path) {
    switch (err) {
        case 0:
            return FileErrorCause::None;
        case ENOENT:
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

void SetFileError(CFileError* record, int err, const char* path) {
    if (record == nullptr) return;
    record->cause = FileErrorCauseFromErrno(err, path);
}

}  // namespace qv
