// Delivery of one queue file: read under its lock, route by the envelope recipient, write the
// copy durably, remove the queue file, run the hooks of the directories written into.
#include "DeliveryAgent.h"

#include <unistd.h>

#include <algorithm>
#include <new>

#include "DeliveryConfig.h"
#include "DeliveryTexts.h"
#include "Routing.h"
#include "accounts/AccountList.h"
#include "service/ServiceFrame.h"
#include "store/LockedFile.h"
#include "store/NewMailHook.h"
#include "store/SyncBarrier.h"
#include "text/MailDate.h"

namespace qv::sortwell {
namespace {

enum class ReadResult { Read, LeftInQueue, Failed };

// Opens the queue file under an exclusive lock, which the caller keeps until the file is
// removed, and parses it. A file another program holds, or whose content could not be read
// this time, stays for a later pass without a log entry.
ReadResult ReadQueueFile(const std::string& path, CLockedFile& file, CMail& mail) {
    CFileError error;
    if (!file.OpenMessageForRead(path, ShareMode::Exclusive, &error)) {
        if (error.cause == FileErrorCause::None ||
            error.cause == FileErrorCause::SharingViolation) {
            return ReadResult::LeftInQueue;
        }
        ServiceLog().LogError(std::string(kLogReadFailed) + FileErrorText(error.cause));
        return ReadResult::Failed;
    }
    try {
        std::string data;
        if (!file.ReadAll(data, nullptr)) return ReadResult::LeftInQueue;
        mail.ParseHeaders(std::move(data));
    } catch (const std::bad_alloc&) {
        return ReadResult::LeftInQueue;
    }
    return ReadResult::Read;
}

RenderMode AccountRenderMode(const std::string& accountDir) {
    CConfigFile accountConfig;
    if (!accountConfig.Load(JoinPath(accountDir, kAccountConfigName))) {
        ServiceLog().LogWarning(kLogNoAccountConfig);
    }
    return accountConfig.GetInt(kKeySaveEnvelope, 0) != 0 ? RenderMode::EnvelopeHeaders
                                                          : RenderMode::ReturnPathHeader;
}

}  // namespace

CDeliveryAgent::CDeliveryAgent(const DeliverySettings& settings, const CAccountList& accounts,
                               const CDomainList& domains, const CAliasList& aliases)
    : settings_(settings), accounts_(accounts), domains_(domains), aliases_(aliases) {}

std::vector<std::string> WrittenDirectories(const std::vector<PreparedDelivery>& batch) {
    std::vector<std::string> directories;
    for (const PreparedDelivery& delivery : batch) {
        for (const CPendingMessageFile& copy : delivery.copies) {
            if (std::find(directories.begin(), directories.end(), copy.Directory()) ==
                directories.end())
                directories.push_back(copy.Directory());
        }
    }
    return directories;
}

DeliveryResult CDeliveryAgent::DeliverFile(const std::string& name) {
    std::vector<PreparedDelivery> one(1);
    const DeliveryResult prepared = Prepare(name, one.front());
    if (prepared != DeliveryResult::Delivered) return prepared;
    const std::vector<std::string> directories = WrittenDirectories(one);
    if (!SyncFileSystems(directories) || !Commit(one.front())) return DeliveryResult::Failed;
    if (!SyncFileSystems(directories)) {
        for (CPendingMessageFile& copy : one.front().copies) copy.Withdraw();
        return DeliveryResult::LeftInQueue;
    }
    return Finish(one.front());
}

DeliveryResult CDeliveryAgent::Prepare(const std::string& name, PreparedDelivery& delivery) {
    delivery.name = name;
    CMail mail;
    switch (ReadQueueFile(JoinPath(settings_.queueDir, name), delivery.queueFile, mail)) {
        case ReadResult::LeftInQueue:
            return DeliveryResult::LeftInQueue;
        case ReadResult::Failed:
            return DeliveryResult::Failed;
        case ReadResult::Read:
            break;
    }
    const std::string& recipient = mail.GetEnvelopeTo();
    if (recipient.empty()) {
        ServiceLog().LogError(kLogReceiverEmpty);
        return DeliveryResult::Failed;
    }

    const CMailAddress address(recipient, CAddressLists::Of(accounts_, domains_, aliases_));
    // Every copy of this delivery carries the same time stamp and counter value.
    delivery.stamp = LocalTime(std::time(nullptr));
    delivery.counter = counter_.Current();
    if (!Place(mail, address, delivery)) return DeliveryResult::Failed;
    counter_.Raise();
    return DeliveryResult::Delivered;
}

bool CDeliveryAgent::Commit(PreparedDelivery& delivery) {
    for (CPendingMessageFile& copy : delivery.copies) {
        if (copy.Commit(delivery.stamp, delivery.counter)) continue;
        ServiceLog().LogError(kLogErrorCopyFailed);
        for (CPendingMessageFile& committed : delivery.copies) committed.Withdraw();
        return false;
    }
    return true;
}

DeliveryResult CDeliveryAgent::Finish(PreparedDelivery& delivery) {
    // Removed while still locked, and only now that its copy is on disk. The hooks run after
    // the removal, so that a crash while one runs leaves no second copy behind in the queue.
    const bool removed = ::unlink(JoinPath(settings_.queueDir, delivery.name).c_str()) == 0;
    delivery.queueFile.Close();
    for (CPendingMessageFile& copy : delivery.copies) copy.Close();
    for (const std::string& directory : delivery.hooks) RunNewMailHook(directory);
    if (!removed) {
        ServiceLog().LogError(kLogQueueDeleteFailed);
        return DeliveryResult::Failed;
    }
    return DeliveryResult::Delivered;
}

bool CDeliveryAgent::Place(const CMail& mail, const CMailAddress& recipient,
                           PreparedDelivery& delivery) {
    switch (ChooseRoute(recipient)) {
        case Route::Local: {
            const std::string accountDir =
                AccountDirectory(settings_.spoolDir, recipient.ResolveAlias());
            return PlaceWithFallback(mail, accountDir, AccountRenderMode(accountDir), delivery);
        }
        case Route::Error:
            return PlaceErrorCopy(mail, delivery);
        case Route::Outgoing:
            return PlaceWithFallback(mail, settings_.outgoingDir, RenderMode::EnvelopeHeaders,
                                     delivery);
    }
    return false;
}

// The error copy stands in for a spool or outgoing copy that could not be written; the hook
// of the intended directory runs either way.
bool CDeliveryAgent::PlaceWithFallback(const CMail& mail, const std::string& directory,
                                       RenderMode mode, PreparedDelivery& delivery) {
    if (!WriteCopy(mail, directory, mode, delivery) && !PlaceErrorCopy(mail, delivery)) {
        return false;
    }
    delivery.hooks.push_back(directory);
    return true;
}

bool CDeliveryAgent::PlaceErrorCopy(const CMail& mail, PreparedDelivery& delivery) {
    const std::string& directory = settings_.errorDir;
    if (!WriteCopy(mail, directory, RenderMode::EnvelopeHeaders, delivery)) {
        ServiceLog().LogError(kLogErrorCopyFailed);
        return false;
    }
    delivery.hooks.push_back(directory);
    return true;
}

bool CDeliveryAgent::WriteCopy(const CMail& mail, const std::string& directory, RenderMode mode,
                               PreparedDelivery& delivery) {
    CPendingMessageFile copy(directory, SyncMode::ByCaller);
    if (!copy.Write(mail, mode)) return false;
    delivery.copies.push_back(std::move(copy));
    return true;
}

}  // namespace qv::sortwell
