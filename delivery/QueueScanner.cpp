// Scanning the queue directory and working off one pass of it.
#include "QueueScanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "DeliveryTexts.h"
#include "FileMove.h"
#include "service/ServiceFrame.h"
#include "store/Directory.h"
#include "store/SyncBarrier.h"
#include "text/Format.h"

namespace qv::sortwell {
namespace {

constexpr std::chrono::milliseconds kFailedMovePause{1000};
// Queue files whose copies are made durable together.
constexpr std::size_t kBatchSize = 64;
constexpr std::string_view kMessageSuffix = ".eml";

bool IsDirectoryEntry(const std::string& directory, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat info {};
    return ::stat(JoinPath(directory, entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool ListMessageFiles(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    const DirHandle dir = OpenDirectory(directory);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!name.ends_with(kMessageSuffix) || IsDirectoryEntry(directory, *entry)) continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

CQueueScanner::CQueueScanner(const DeliverySettings& settings, CDeliveryAgent& agent,
                             CStopSignal& stop)
    : settings_(settings), agent_(agent), stop_(stop) {}

bool CQueueScanner::Scan() {
    std::vector<std::string> names;
    const bool ok = ListMessageFiles(settings_.queueDir, names);
    names_.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    return ok;
}

std::size_t CQueueScanner::ProcessAll() {
    std::size_t departed = 0;
    while (!names_.empty()) departed += ProcessBatch();
    return departed;
}

std::size_t CQueueScanner::ProcessBatch() {
    // Each file's copy is written first; one sync then makes all of them durable, another
    // their names, and only then do the queue files go. A crash in between may leave a file
    // both departed and queued, never neither.
    std::vector<PreparedDelivery> batch;
    std::size_t departed = 0;
    while (batch.size() < kBatchSize && !names_.empty()) {
        const std::string name = std::move(names_.front());
        names_.pop_front();
        PreparedDelivery delivery;
        const DeliveryResult result = agent_.Prepare(name, delivery);
        if (result == DeliveryResult::Delivered) {
            batch.push_back(std::move(delivery));
            continue;
        }
        delivery = PreparedDelivery();  // lets go of the queue file before it is moved
        if (result == DeliveryResult::Failed) departed += GiveUp(name) ? 1 : 0;
    }
    if (batch.empty()) return departed;
    const std::vector<std::string> directories = WrittenDirectories(batch);
    const bool copiesSynced = SyncFileSystems(directories);
    std::erase_if(batch, [&](PreparedDelivery& delivery) {
        if (copiesSynced && agent_.Commit(delivery)) return false;
        const std::string name = delivery.name;
        delivery = PreparedDelivery();  // its temporary copy goes, its queue file is let go
        departed += GiveUp(name) ? 1 : 0;
        return true;
    });
    if (!SyncFileSystems(directories)) {
        // The copies' names may not be on disk: they are taken back, the files stay queued.
        for (PreparedDelivery& delivery : batch) {
            for (CPendingMessageFile& copy : delivery.copies) copy.Withdraw();
        }
        return departed;
    }
    for (PreparedDelivery& delivery : batch) {
        if (agent_.Finish(delivery) == DeliveryResult::Delivered || GiveUp(delivery.name))
            ++departed;
    }
    return departed;
}

bool CQueueScanner::GiveUp(const std::string& name) {
    ServiceLog().LogError(Format(kLogDeliveryFailed, name));
    if (MoveToErrorDir(name)) return true;
    ServiceLog().LogError(Format(kLogErrorMoveFailed, name));
    stop_.SleepFor(kFailedMovePause);
    return false;
}

bool CQueueScanner::MoveToErrorDir(const std::string& name) const {
    return MoveWithoutReplace(JoinPath(settings_.queueDir, name),
                              JoinPath(settings_.errorDir, name));
}

}  // namespace qv::sortwell
