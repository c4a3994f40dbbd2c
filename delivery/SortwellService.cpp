// Start-up, queue loop and stop of the delivery agent.
#include "SortwellService.h"

#include <chrono>
#include <string_view>

#include "DeliveryConfig.h"
#include "DeliveryTexts.h"
#include "QueueScanner.h"
#include "service/PidFile.h"
#include "store/Directory.h"
#include "store/MessageFile.h"

namespace qv::sortwell {
namespace {

constexpr std::chrono::milliseconds kIdleSleep{2000};
// After a pass in which every file stayed (still written, locked or unreadable), so that such
// a file does not keep the loop spinning.
constexpr std::chrono::milliseconds kStalledPassPause{1000};
// Idle passes between two list reloads: the seventh idle pass reloads.
constexpr int kIdlePassesBeforeReload = 6;

}  // namespace

const ServiceIdentity& CSortwellService::Identity() const {
    static const ServiceIdentity identity{kServiceName, kDisplayName, kProgramName, kBannerDashes,
                                          kConfigFileName};
    return identity;
}

bool CSortwellService::Start() {
    settings_ = DeliverySettings::From(Config());
    RemoveStaleTemporaries();
    return LoadLists();
}

void CSortwellService::Stop() {
    stop_.Request();
}

// What a copy killed mid-write left behind in the directories this service writes into:
// the account directories of the spool, the outgoing and the error directory.
void CSortwellService::RemoveStaleTemporaries() const {
    const std::string& spool = settings_.spoolDir;
    if (const DirHandle dir = OpenDirectory(spool)) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string accountDir = JoinPath(spool, entry->d_name);
            if (IsDirectory(accountDir)) RemoveStaleTemporaryFiles(accountDir);
        }
    }
    RemoveStaleTemporaryFiles(settings_.outgoingDir);
    RemoveStaleTemporaryFiles(settings_.errorDir);
}

bool CSortwellService::LoadLists() {
    if (!accounts_.Load(settings_.spoolDir)) {
        ServiceLog().LogError(kLogNoUsers);
        return false;
    }
    if (!domains_.Load(kDomainsFileName, kConfigDirVariable)) {
        ServiceLog().LogInfo(kLogNoDomains);
        return false;
    }
    if (!aliases_.Load(kAliasesFileName, kConfigDirVariable)) {
        ServiceLog().LogInfo(kLogNoAliases);
        return false;
    }
    return true;
}

// A failed reload leaves that list empty until a later one succeeds; the loop goes on.
void CSortwellService::ReloadLists() {
    if (!accounts_.Reload()) ServiceLog().LogError(kLogReloadUsersFailed);
    if (!domains_.Reload()) ServiceLog().LogError(kLogReloadDomainsFailed);
    if (!aliases_.Reload()) ServiceLog().LogError(kLogReloadAliasesFailed);
}

void CSortwellService::Run() {
    CQueueScanner scanner(settings_, agent_, stop_);
    CQueueWatch watch(settings_.queueDir);
    int idlePasses = 0;
    while (!stop_.IsRequested()) {
        // Arrivals seen before the listing are in it; only later ones may end the next sleep.
        watch.TakeMessageArrivals();
        if (!scanner.Scan()) {
            ServiceLog().LogError(kLogNoQueueDir);
            return;
        }
        if (!scanner.IsEmpty()) {
            // A burst is worked off without pauses; the lists are not reloaded meanwhile.
            idlePasses = 0;
            if (scanner.ProcessAll() == 0) SleepUntilArrival(watch, kStalledPassPause);
            continue;
        }
        if (idlePasses >= kIdlePassesBeforeReload) {
            idlePasses = 0;
            ReloadLists();
        } else {
            ++idlePasses;
        }
        SleepUntilArrival(watch, kIdleSleep);
    }
}

void CSortwellService::SleepUntilArrival(CQueueWatch& watch, std::chrono::milliseconds pause) {
    // A message file that arrives ends the sleep at once: renamed in, or closed by the writer
    // that still held it locked during the pass. Other changes (a writer's temporary file) do
    // not, nor does a file that stays locked.
    const auto deadline = std::chrono::steady_clock::now() + pause;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (stop_.WaitFor(left, watch.Descriptor()) != WakeReason::Descriptor) return;
        if (watch.TakeMessageArrivals()) return;
    }
}

}  // namespace qv::sortwell
