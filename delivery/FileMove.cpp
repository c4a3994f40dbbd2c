// Moving a failed queue file into the error directory: never replacing, never racing a writer.
#include "FileMove.h"

#include "store/Directory.h"
#include "store/LockedFile.h"
#include "store/MessageFile.h"
#include "text/PathText.h"

namespace qv::sortwell {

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
    SyncDirectory(DirectoryOf(to));
    SyncDirectory(DirectoryOf(from));
    return true;
}

}  // namespace qv::sortwell
