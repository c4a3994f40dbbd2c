// One message file of a maildrop: unique id, reading under the lock, deletion under the lock.
#include "MaildropEntry.h"

#include <unistd.h>

#include <new>

#include "PellarTexts.h"
#include "config/ConfigFile.h"
#include "log/ServiceLog.h"
#include "store/LockedFile.h"
#include "text/Format.h"

namespace qv::pellar {

bool EnterableDirectory(const std::string& directory) {
    if (::access(directory.c_str(), X_OK) == 0) return true;
    ServiceLog().LogError(Format(kLogNoDirectory, directory.c_str()));
    return false;
}

std::string CMaildropEntry::Path() const {
    return JoinPath(*directory_, fileName_);
}

std::string CMaildropEntry::UniqueId() const {
    const auto dot = fileName_.find('.');
    if (dot == std::string::npos) {
        ServiceLog().LogError(kLogNoDotInName);
        return {};
    }
    return fileName_.substr(0, dot);
}

bool CMaildropEntry::LoadContent() {
    if (!EnterableDirectory(*directory_)) return false;
    // Other readers but no writer: a file a delivery still writes (or a session deletes) is
    // not read, while two sessions may serve the same message at once.
    CLockedFile file;
    CFileError error;
    if (!file.OpenMessageForRead(Path(), ShareMode::Shared, &error)) {
        ServiceLog().LogError(FileErrorCauseText(error.cause));
        return false;
    }
    std::string data;
    try {
        if (!file.ReadAll(data, nullptr)) {
            ServiceLog().LogError(kLogReadFailed);
            return false;
        }
    } catch (const std::bad_alloc&) {
        ServiceLog().LogError(kLogInsufficientMemory);
        return false;
    }
    content_ = std::move(data);
    return true;
}

bool CMaildropEntry::DeleteFile() {
    if (fileName_.empty()) return false;
    if (!EnterableDirectory(*directory_)) return false;
    CLockedFile file;
    if (!file.OpenMessageForRead(Path(), ShareMode::Exclusive, nullptr)) return false;
    if (::unlink(Path().c_str()) != 0) return false;
    fileName_.clear();
    return true;
}

}  // namespace qv::pellar
