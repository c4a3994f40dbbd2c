// One file-system sync shared by the writers waiting for it.
#include "store/SyncBarrier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qv {

CSyncBarrier::CSyncBarrier(const std::string& directory)
    : directory_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

bool CSyncBarrier::SyncNow() const {
    // syncfs flushes the data, the inodes and the directory entries of the whole file system
    // in one go, and reports a write-back error since the descriptor was opened.
    return directory_ && ::syncfs(directory_.Get()) == 0;
}

bool CSyncBarrier::Wait() {
    std::unique_lock lock(mutex_);
    // A sync already running may have missed this caller's writes: only the next one counts.
    const std::uint64_t needed = started_ + 1;
    while (finished_ < needed) {
        if (running_) {
            ended_.wait(lock);
            continue;
        }
        running_ = true;
        const std::uint64_t generation = ++started_;
        lock.unlock();
        const bool result = SyncNow();
        lock.lock();
        running_ = false;
        finished_ = generation;
        lastResult_ = result;
        ended_.notify_all();
    }
    return lastResult_;
}

bool SyncFileSystems(const std::vector<std::string>& directories) {
    std::vector<dev_t> synced;
    bool ok = true;
    for (const std::string& directory : directories) {
        struct stat info {};
        const CFileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || ::fstat(fd.Get(), &info) != 0) {
            ok = false;
            continue;
        }
        if (std::find(synced.begin(), synced.end(), info.st_dev) != synced.end()) continue;
        synced.push_back(info.st_dev);
        ok = ::syncfs(fd.Get()) == 0 && ok;
    }
    return ok;
}

}  // namespace qv
