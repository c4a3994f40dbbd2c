// Scanning the queue directory and working off one pass of it.
#include "QueueScanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "DeliveryConfig.h"
#include "DeliveryTexts.h"
#include "Directory.h"
#include "FileMove.h"
#include "ServiceFrame.h"

namespace qv::sortwell {
namespace {

constexpr std::chrono::milliseconds kFailedMovePause{1000};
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

CQueueScanner::CQueueScanner(const CConfigFile& config, CDeliveryAgent& agent, CStopSignal& stop)
    : config_(config), agent_(agent), stop_(stop) {}

bool CQueueScanner::Scan() {
    std::vector<std::string> names;
    const bool ok = ListMessageFiles(QueueDir(config_), names);
    names_.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
    return ok;
}

std::size_t CQueueScanner::ProcessAll() {
    std::size_t left = 0;
    while (!names_.empty()) {
        const std::string name = std::move(names_.front());
        names_.pop_front();
        switch (agent_.DeliverFile(name)) {
            case DeliveryResult::Delivered:
                ++left;
                break;
            case DeliveryResult::LeftInQueue:
                break;
            case DeliveryResult::Failed:
                ServiceLog().LogError(FormatWithName(kTextDeliveryFailed, name));
                if (MoveToErrorDir(name)) {
                    ++left;
                    break;
                }
                ServiceLog().LogError(FormatWithName(kTextErrorMoveFailed, name));
                stop_.SleepFor(kFailedMovePause);
                break;
        }
    }
    return left;
}

bool CQueueScanner::MoveToErrorDir(const std::string& name) const {
    return MoveWithoutReplace(JoinPath(QueueDir(config_), name), JoinPath(ErrorDir(config_), name));
}

}  // namespace qv::sortwell
