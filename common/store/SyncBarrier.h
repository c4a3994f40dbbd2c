// CSyncBarrier: durability shared by many writers. Instead of an fsync of every file and of
// its directory on each writer's own thread, a writer waits for one file-system sync that
// began after its writes; whoever arrives while no sync runs starts the next one for everybody
// waiting, so under load one sync serves many messages.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "store/FileDescriptor.h"

namespace qv {

class CSyncBarrier {
  public:
    // Syncs the file system that holds `directory`.
    explicit CSyncBarrier(const std::string& directory);

    // Returns once a sync that started after this call has ended: every write and rename the
    // caller made before the call is then on stable storage. False when that sync failed.
    bool Wait();

  private:
    bool SyncNow() const;

    CFileDescriptor directory_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::uint64_t started_ = 0;   // syncs begun so far
    std::uint64_t finished_ = 0;  // the last sync that ended
    bool running_ = false;
    bool lastResult_ = true;
};

// Syncs every file system that holds one of the directories, once for each file system: what
// was written and renamed in them before the call is then on stable storage.
bool SyncFileSystems(const std::vector<std::string>& directories);

}  // namespace qv
