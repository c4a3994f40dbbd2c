// Moving a failed queue file into the error directory: never replacing, never racing a writer.
#include "FileMove.h"

#include "store/Directory.h"
#include "store/LockedFile.h"

namespace qv::sortwell {
namespace {

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool MoveWithoutReplace(const std::string& from, const std::string& to) {
    // The source's lock is held for the time of the move, so that a file another program
    // still holds is left alone; a file that cannot be opened at all is moved without it.
    CLockedFile lock;
    CFileError error;
    if (!lock.OpenMessageForRead(from, ShareMode::Exclusive, &error) &&
        error.cause == FileErrorCause::SharingViolation) {
        return false;
    }
    if (!RenameNoReplace(from, to)) return false;
    SyncDirectory(ParentOf(to));
    SyncDirectory(ParentOf(from));
    return true;
}

}  // namespace qv::sortwell
