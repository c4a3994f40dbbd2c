// All-or-nothing writing of the queue files of one message.
#include "QueueWriter.h"

#include <ctime>

#include "SmtpTexts.h"
#include "log/ServiceLog.h"
#include "store/NewMailHook.h"
#include "store/SyncBarrier.h"
#include "text/Format.h"
#include "text/MailDate.h"

namespace qv::hollin {

namespace {

// One recipient's file on its way into the queue.
struct PendingCopy {
    explicit PendingCopy(const std::string& directory) : file(directory, SyncMode::ByCaller) {}

    CPendingMessageFile file;
    std::tm stamp{};
    unsigned counter = 0;
    std::string messageId;
    std::string from;
    std::string to;

    std::string Describe(const char* format) const { return Format(format, messageId, from, to); }
};

// Stamps the copy with the time and the next counter value and writes it under its
// temporary name.
bool WriteCopy(PendingCopy& copy, const ReceivedMessage& message, const std::string& recipient,
               const ReceiverSettings& settings, CFileCounter& counter) {
    const std::time_t now = std::time(nullptr);
    copy.stamp = LocalTime(now);
    copy.counter = counter.Take();
    const QueueCopyMail built = BuildQueueMail(message, recipient, settings, now);
    const CMail& mail = built.mail;
    copy.messageId = mail.GetMessageId();
    copy.from = mail.GetEnvelopeFrom();
    copy.to = mail.GetEnvelopeTo();
    return copy.file.Write(mail, RenderMode::EnvelopeHeaders, built.body);
}

void WithdrawCommitted(std::vector<PendingCopy>& copies) {
    for (PendingCopy& copy : copies) {
        if (copy.file.IsCommitted()) copy.file.Withdraw();
    }
}

}  // namespace

bool QueueMessage(ReceivedMessage& message, const std::vector<std::string>& recipients,
                  const ReceiverSettings& settings, CFileCounter& counter, CSyncBarrier& durable) {
    if (recipients.empty()) return true;
    ConvertReceivedBody(message, settings);
    std::vector<PendingCopy> copies;
    copies.reserve(recipients.size());
    for (const std::string& recipient : recipients) {
        PendingCopy& copy = copies.emplace_back(settings.queueDir);
        if (!WriteCopy(copy, message, recipient, settings, counter)) {
            ServiceLog().LogError(copy.Describe(kLogCouldNotWrite));
            return false;
        }
    }
    // The contents are on disk before any name points at them, so that no crash can leave a
    // visible file with less than its whole message in it.
    if (!durable.Wait()) {
        ServiceLog().LogError(copies.front().Describe(kLogCouldNotWrite));
        return false;
    }
    for (PendingCopy& copy : copies) {
        if (!copy.file.Commit(copy.stamp, copy.counter)) {
            ServiceLog().LogError(copy.Describe(kLogCouldNotWrite));
            WithdrawCommitted(copies);
            return false;
        }
        counter.RaiseAbove(copy.file.CounterUsed());
    }
    // The names are on disk before the 250 goes out.
    if (!durable.Wait()) {
        ServiceLog().LogError(copies.front().Describe(kLogCouldNotWrite));
        WithdrawCommitted(copies);
        return false;
    }
    for (PendingCopy& copy : copies) {
        copy.file.Close();
        ServiceLog().LogInfo(copy.Describe(kLogAccepted));
        RunNewMailHook(settings.queueDir);
    }
    return true;
}

}  // namespace qv::hollin
