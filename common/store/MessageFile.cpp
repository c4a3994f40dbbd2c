// New message files: names from time stamp and counter, and the writer that makes a file
// visible only complete and on disk, never replacing another message; and the message model's
// Load and Save of one file.
#include "store/MessageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string_view>
#include <utility>

#include "store/Directory.h"
#include "store/LockedFile.h"
#include "text/Format.h"
#include "text/MailDate.h"
#include "text/PathText.h"

namespace qv {
namespace {

// A temporary name that "*.eml" never matches and that directory listings of accounts and
// queues skip (it begins with ".").
constexpr std::string_view kTempPrefix = ".qv-new-";
constexpr const char* kTempPattern = "/.qv-new-XXXXXX";
// How many counter values a commit tries before it gives up on a crowded second.
constexpr unsigned kMaxNameAttempts = 100000;

// Writes all of the pieces, going on after partial writes and interruptions.
bool WriteAll(int fd, std::string_view first, std::string_view second) {
    std::string_view parts[2] = {first, second};
    for (;;) {
        iovec vec[2];
        int count = 0;
        for (const std::string_view part : parts) {
            if (part.empty()) continue;
            vec[count].iov_base = const_cast<char*>(part.data());
            vec[count].iov_len = part.size();
            ++count;
        }
        if (count == 0) return true;
        const ssize_t written = ::writev(fd, vec, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(written);
        for (std::string_view& part : parts) {
            const std::size_t take = done < part.size() ? done : part.size();
            part.remove_prefix(take);
            done -= take;
        }
    }
}

// Whether a temporary file may go: a regular file (a link is never followed), older than
// the cut-off, and not locked by a writer (Write locks its file from the start).
bool IsStaleTemporary(int dirFd, const char* name, std::time_t cutoff) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime < cutoff &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return stale;
}

}  // namespace

int RemoveStaleTemporaryFiles(const std::string& directory, std::chrono::seconds age) {
    const DirHandle dir = OpenDirectory(directory);
    if (!dir) return 0;
    const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(age.count());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!std::string_view(entry->d_name).starts_with(kTempPrefix)) continue;
        if (!IsStaleTemporary(::dirfd(dir.get()), entry->d_name, cutoff)) continue;
        if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) ++removed;
    }
    if (removed > 0) SyncDirectory(directory);
    return removed;
}

std::string MessageFileName(const std::tm& local, unsigned counter) {
    return FormatTimeDigits(local) + Format("%04u", counter) + ".eml";
}

void CFileCounter::RaiseAbove(unsigned used) {
    unsigned current = next_.load();
    while (current <= used && !next_.compare_exchange_weak(current, used + 1)) {
    }
}

CPendingMessageFile::CPendingMessageFile(std::string directory, SyncMode sync)
    : directory_(std::move(directory)), sync_(sync) {}

CPendingMessageFile::CPendingMessageFile(CPendingMessageFile&& other) noexcept
    : directory_(std::move(other.directory_)),
      tempPath_(std::exchange(other.tempPath_, {})),
      fileName_(std::move(other.fileName_)),
      path_(std::move(other.path_)),
      counterUsed_(other.counterUsed_),
      sync_(other.sync_),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, false)) {}

CPendingMessageFile& CPendingMessageFile::operator=(CPendingMessageFile&& other) noexcept {
    if (this != &other) {
        Abandon();
        directory_ = std::move(other.directory_);
        tempPath_ = std::exchange(other.tempPath_, {});
        fileName_ = std::move(other.fileName_);
        path_ = std::move(other.path_);
        counterUsed_ = other.counterUsed_;
        sync_ = other.sync_;
        fd_ = std::exchange(other.fd_, -1);
        committed_ = std::exchange(other.committed_, false);
    }
    return *this;
}

CPendingMessageFile::~CPendingMessageFile() {
    Abandon();
}

void CPendingMessageFile::Abandon() {
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    Close();
}

void CPendingMessageFile::Close() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock as well
    fd_ = -1;
}

bool CPendingMessageFile::Write(const CMessage& message, RenderMode mode, CFileError* error) {
    return Write(message, mode, message.GetBody(), error);
}

bool CPendingMessageFile::Write(const CMessage& headers, RenderMode mode, std::string_view body,
                                CFileError* error) {
    Abandon();
    committed_ = false;
    std::string pattern = directory_ + kTempPattern;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        SetFileError(error, errno, pattern.c_str());
        return false;
    }
    fd_ = fd;
    tempPath_ = pattern;
    // Locked from the start: once linked into place, the file stays unreadable to other
    // programs until Close, so a withdrawn file is never delivered.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    try {
        std::string header;
        headers.RenderHeaderBlock(header, mode);
        if (WriteAll(fd_, header, body) && (sync_ == SyncMode::ByCaller || ::fsync(fd_) == 0))
            return true;
        SetFileError(error, errno);
    } catch (const std::bad_alloc&) {
        SetFileError(error, ENOMEM);
    }
    Abandon();
    return false;
}

bool CPendingMessageFile::Commit(const std::tm& stamp, unsigned counter, CFileError* error) {
    if (tempPath_.empty() || committed_) {
        SetFileError(error, EBADF);
        return false;
    }
    for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = MessageFileName(stamp, counter + attempt);
        std::string path = directory_ + "/" + name;
        // Never replaces: a name another writer took makes us try the next counter value.
        const bool moved = RenameNoReplace(tempPath_, path);
        if (!moved && errno == EEXIST) continue;
        if (!moved) {
            SetFileError(error, errno, path.c_str());
            return false;
        }
        tempPath_.clear();
        fileName_ = std::move(name);
        path_ = std::move(path);
        counterUsed_ = counter + attempt;
        committed_ = true;
        if (sync_ == SyncMode::ByCaller || SyncDirectory(directory_)) return true;
        SetFileError(error, EIO);
        Withdraw();
        return false;
    }
    SetFileError(error, EMLINK);
    return false;
}

bool CPendingMessageFile::CommitReplacing(const std::string& path, CFileError* error) {
    if (tempPath_.empty() || committed_) {
        SetFileError(error, EBADF);
        return false;
    }
    if (::rename(tempPath_.c_str(), path.c_str()) != 0) {
        SetFileError(error, errno, path.c_str());
        return false;
    }
    tempPath_.clear();
    path_ = path;
    fileName_ = FileNameOf(path);
    committed_ = true;
    Close();
    if (SyncDirectory(directory_)) return true;
    SetFileError(error, EIO);
    return false;
}

bool CPendingMessageFile::Withdraw() {
    if (!committed_) return false;
    const bool removed = ::unlink(path_.c_str()) == 0;
    committed_ = false;
    SyncDirectory(directory_);
    Close();
    return removed;
}

bool SaveNewMessageFile(const CMessage& message, const std::string& directory, RenderMode mode,
                        const std::tm& stamp, unsigned counter, CFileError* error,
                        std::string* fileName) {
    CPendingMessageFile file(directory);
    if (!file.Write(message, mode, error) || !file.Commit(stamp, counter, error)) return false;
    file.Close();
    if (fileName != nullptr) *fileName = file.FileName();
    return true;
}

bool CMessage::Load(const std::string& path, CFileError* error) {
    CLockedFile file;
    if (!file.OpenMessageForRead(path, ShareMode::Exclusive, error)) return false;
    // Past the open, failures leave the cause at None: the caller tries again later.
    try {
        std::string data;
        if (!file.ReadAll(data, nullptr)) return false;
        file.Close();
        ParseHeaders(std::move(data));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CMessage::Save(const std::string& path, RenderMode mode, CFileError* error) const {
    // The existing file's lock keeps a reader or writer elsewhere from losing it under them.
    CLockedFile existing;
    CFileError openError;
    if (!existing.OpenMessageForRead(path, ShareMode::Exclusive, &openError) &&
        openError.cause == FileErrorCause::SharingViolation) {
        if (error != nullptr) *error = openError;
        return false;
    }
    CPendingMessageFile file(DirectoryOf(path));
    return file.Write(*this, mode, error) && file.CommitReplacing(path, error);
}

}  // namespace qv
