// File operations of the installation (atomic writes, tree removal, copies).
#include "SetupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SetupSystem.h"
#include "SetupTexts.h"
#include "accounts/AddressText.h"
#include "store/Directory.h"
#include "store/MessageFile.h"
#include "text/Format.h"

namespace qv::setup {

namespace fs = std::filesystem;

namespace {

// Owns a descriptor for the length of one write.
class CDescriptor {
  public:
    // Takes ownership of a descriptor that may be negative, as when open failed; the destructor
    // then closes nothing, so callers test Get() before using it.
    explicit CDescriptor(int fd) : fd_(fd) {}
    ~CDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, reporting a failed close (the last chance to see a write error).
    bool Close() {
        // fd_ is cleared before the close, so the destructor does not close the same number a
        // second time even when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Loops because write may take only part of the buffer. An interrupted call (EINTR) is retried,
// and a zero count is treated as failure so the loop cannot spin forever.
bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(fd, data.data() + done, data.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode,
                         SystemError& error) {
    // The temporary name is fixed, so a leftover from an earlier failed run is truncated by
    // O_TRUNC and reused rather than piling up.
    const std::string temporary = path + ".qv-new";
    CDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (file.Get() < 0) {
        error = LastSystemError();
        return false;
    }
    // The mode is set explicitly: the umask must not widen or narrow what the caller chose.
    const bool written = WriteAll(file.Get(), text) && ::fchmod(file.Get(), mode) == 0 &&
                         ::fsync(file.Get()) == 0 && file.Close() &&
                         ::rename(temporary.c_str(), path.c_str()) == 0;
    // The chain stops at the first failing step: write, fchmod, fsync, close, rename. Any failure
    // deletes the temporary, and the file at path keeps its old contents.
    if (!written) {
        error = LastSystemError();
        ::unlink(temporary.c_str());
        return false;
    }
    // The directory is synced after the rename so that the new directory entry is on disk too, not
    // only the file's data.
    SyncDirectory(fs::path(path).parent_path().string());
    return true;
}

bool DeleteTree(const std::string& directory) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symbolic link still counts as existing
    // and is removed.
    if (!fs::exists(fs::symlink_status(directory, ec))) return true;
    const fs::path current = fs::current_path(ec);
    const fs::path target = fs::weakly_canonical(directory, ec);
    // If the current directory lies inside the tree (prefix test on the canonical path), the
    // process first moves to the tree's parent. For example, a current directory of /opt/qv/bin
    // with target /opt/qv moves to /opt.
    if (!ec && current.string().rfind(target.string(), 0) == 0) {
        fs::current_path(target.parent_path(), ec);
    }
    fs::remove_all(directory, ec);
    return !ec;
}

bool CopyToDirectory(ISetupSystem& system, const std::string& source,
                     const std::string& targetDirectory) {
    // Example: source /media/x/qvsmtp and a target of " /opt/qv " give the destination
    // /opt/qv/qvsmtp.
    const std::string target = WithSlash(std::string(TrimWhite(targetDirectory)));
    system.ShowStatus(Format(kTextCopy, source, target));
    const std::string destination = target + fs::path(source).filename().string();
    if (SamePath(source, destination)) return true;
    std::string data;
    struct stat info {};
    // The source's mode is read before the copy, and the mask 07777 keeps the setuid, setgid and
    // sticky bits along with rwx. The write's own error detail is dropped, so callers see only
    // false.
    if (::stat(source.c_str(), &info) != 0 || !ReadWholeFile(source, data)) return false;
    // Written beside the target and renamed, so that a running program can be replaced.
    SystemError ignored;
    return WriteFileAtomically(destination, data, info.st_mode & 07777, ignored);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // Binary mode reads the bytes unchanged. bad() catches a read error during the copy, and text
    // is assigned only on success.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = buffer.str();
    return true;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    // Drops a carriage return so that files with CRLF line ends give the same line as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string WithSlash(std::string text) {
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}

std::string WithoutSlash(std::string text) {
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent fails when either path does not exist yet. The lexical comparison then still
    // matches, for example, /opt/qv/./a and /opt/qv/a.
    if (fs::equivalent(a, b, ec)) return true;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable path instead of throwing.
    return fs::is_directory(path, ec);
}

}  // namespace qv::setup
