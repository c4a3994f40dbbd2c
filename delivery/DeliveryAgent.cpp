// Delivery of one queue file: read under its lock, route by the envelope recipient, write the
// copy durably, remove the queue file, run the hooks of the directories written into.
#include "DeliveryAgent.h"

#include <unistd.h>

#include <new>

#include "AccountList.h"
#include "DeliveryConfig.h"
#include "DeliveryTexts.h"
#include "LockedFile.h"
#include "MailDate.h"
#include "NewMailHook.h"
#include "Routing.h"
#include "ServiceFrame.h"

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
        ServiceLog().LogError(std::string(kTextReadFailed) + FileErrorText(error.cause));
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
        ServiceLog().LogWarning(kTextNoAccountConfig);
    }
    return accountConfig.GetInt(kKeySaveEnvelope, 0) != 0 ? RenderMode::EnvelopeHeaders
                                                          : RenderMode::ReturnPathHeader;
}

}  // namespace

CDeliveryAgent::CDeliveryAgent(const CConfigFile& config, const CAccountList& accounts,
                               const CDomainList& domains, const CAliasList& aliases)
    : config_(config), accounts_(accounts), domains_(domains), aliases_(aliases) {}

DeliveryResult CDeliveryAgent::DeliverFile(const std::string& name) {
    const std::string path = JoinPath(QueueDir(config_), name);
    CLockedFile file;
    CMail mail;
    switch (ReadQueueFile(path, file, mail)) {
        case ReadResult::LeftInQueue:
            return DeliveryResult::LeftInQueue;
        case ReadResult::Failed:
            return DeliveryResult::Failed;
        case ReadResult::Read:
            break;
    }
    const std::string& recipient = mail.GetEnvelopeTo();
    if (recipient.empty()) {
        ServiceLog().LogError(kTextReceiverEmpty);
        return DeliveryResult::Failed;
    }

    const CMailAddress address(recipient, CAddressLists::Of(accounts_, domains_, aliases_));
    // Every copy of this delivery carries the same time stamp and counter value.
    const std::tm stamp = LocalTime(std::time(nullptr));
    HookList hooks;
    if (!Place(mail, address, stamp, hooks)) return DeliveryResult::Failed;

    // Removed while still locked, and only now that its copy is on disk. The hooks run after
    // the removal, so that a crash while one runs leaves no second copy behind in the queue.
    const bool removed = ::unlink(path.c_str()) == 0;
    file.Close();
    for (const std::string& directory : hooks) RunNewMailHook(directory);
    if (!removed) {
        ServiceLog().LogError(kTextQueueDeleteFailed);
        return DeliveryResult::Failed;
    }
    counter_.Raise();
    return DeliveryResult::Delivered;
}

bool CDeliveryAgent::Place(const CMail& mail, const CMailAddress& recipient, const std::tm& stamp,
                           HookList& hooks) {
    switch (ChooseRoute(recipient)) {
        case Route::Local: {
            const std::string accountDir =
                AccountDirectory(SpoolDir(config_), recipient.ResolveAlias());
            return PlaceWithFallback(mail, accountDir, AccountRenderMode(accountDir), stamp, hooks);
        }
        case Route::Error:
            return PlaceErrorCopy(mail, stamp, hooks);
        case Route::Outgoing:
            return PlaceWithFallback(mail, OutgoingDir(config_), RenderMode::EnvelopeHeaders, stamp,
                                     hooks);
    }
    return false;
}

// The error copy stands in for a spool or outgoing copy that could not be written; the hook
// of the intended directory runs either way.
bool CDeliveryAgent::PlaceWithFallback(const CMail& mail, const std::string& directory,
                                       RenderMode mode, const std::tm& stamp, HookList& hooks) {
    if (!SaveCopy(mail, directory, mode, stamp) && !PlaceErrorCopy(mail, stamp, hooks)) {
        return false;
    }
    hooks.push_back(directory);
    return true;
}

bool CDeliveryAgent::PlaceErrorCopy(const CMail& mail, const std::tm& stamp, HookList& hooks) {
    const std::string directory = ErrorDir(config_);
    if (!SaveCopy(mail, directory, RenderMode::EnvelopeHeaders, stamp)) {
        ServiceLog().LogError(kTextErrorCopyFailed);
        return false;
    }
    hooks.push_back(directory);
    return true;
}

bool CDeliveryAgent::SaveCopy(const CMail& mail, const std::string& directory, RenderMode mode,
                              const std::tm& stamp) {
    return SaveNewMessageFile(mail, directory, mode, stamp, counter_.Current());
}

}  // namespace qv::sortwell
