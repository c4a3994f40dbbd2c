// DATA, BDAT and ETRN, and StoreMail, which hands a received message to the queue writer.
#include <new>

#include "QueueWriter.h"
#include "SmtpReaders.h"
#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "log/ServiceLog.h"
#include "text/Atoi.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::hollin {

namespace {

constexpr std::size_t kEndMarkerSize = 5;  // CR LF "." CR LF

}  // namespace

void CSmtpSession::Data(const CommandLine& /*command*/) {
    if (recipients_.empty()) {
        QueueReply(kReplyNoRecipients);
        return;
    }
    QueueReply(kReplyStartData);
    if (!FlushReplies()) return;
    // Never append to the data of an earlier, refused message.
    data_.Clear();
    chunking_ = false;
    state_ = SmtpState::Greeted;
    if (ReadData(connection_, data_, context_.settings.ReaderSizeCap()) == ReadResult::Failed) {
        ServiceLog().LogError(kLogReceiveFailed);
        QueueReply(kReplyReceiveFailed);
        return;
    }
    if (FinishMessage(InputKind::Data)) QueueReply(kReplyQueued);
}

void CSmtpSession::Bdat(const CommandLine& command) {
    const long long size = AtoiValue(command.first);
    if (!extended_ || recipients_.empty()) {
        // The chunk follows the command anyway: its bytes must not be read as commands.
        DiscardChunk(size);
        QueueReply(extended_ ? kReplyNoRecipients : kReplyBdatNotImplemented);
        return;
    }
    if (!chunking_) {
        data_.Clear();
        chunking_ = true;
    }
    if (ReadChunkOrAbandon(size) == ReadResult::Failed) {
        // A message with a lost chunk cannot be completed: it is given up, the sender stays.
        AbandonMessage();
        ServiceLog().LogError(kLogReceiveFailed);
        QueueReply(kReplyReceiveFailed);
        return;
    }
    if (!EqualsNoCase(command.second, "LAST")) {
        QueueReply(Format(kReplyChunkAccepted, size));
        return;
    }
    chunking_ = false;
    if (!FinishMessage(InputKind::Bdat)) return;
    QueueReply(Format(kReplyChunkQueued, size));
    state_ = SmtpState::Greeted;
}

void CSmtpSession::Etrn(const CommandLine& command) {
    const CMailAddress node(command.first, context_.Lists());
    QueueReply(Format(kReplyEtrn, node.ResolveAlias()));
}

ReadResult CSmtpSession::ReadChunkOrAbandon(long long size) {
    try {
        return ReadChunk(connection_, data_, size, context_.settings.ReaderSizeCap());
    } catch (const std::bad_alloc&) {
        // The chunk is gone, so the message can never be whole: the next BDAT starts anew.
        AbandonMessage();
        throw;
    }
}

void CSmtpSession::DiscardChunk(long long size) {
    if (size <= 0) return;
    CMessageBuffer discarded;
    ReadChunk(connection_, discarded, size, 1);
}

bool CSmtpSession::FinishMessage(InputKind kind) {
    // The readers stop the buffer at the limit, so a refused message is never held whole.
    if (context_.settings.IsOverSizeLimit(data_.Size())) {
        ServiceLog().LogError(kLogTooBig);
        QueueReply(kReplyTooBig);
        return false;
    }
    if (!StoreMail(data_, kind)) {
        ServiceLog().LogError(kLogStoreFailed);
        QueueReply(kReplyNoStorage);
        return false;
    }
    return true;
}

bool CSmtpSession::StoreMail(CMessageBuffer& data, InputKind kind) {
    try {
        ReceivedMessage message;
        if (kind == InputKind::Data) {
            data.Resize(data.Size() - kEndMarkerSize);
            message.data = std::move(data);
        } else {
            message.data = ToDataForm(std::move(data));
        }
        data.Clear();
        message.sender = sender_;
        message.heloName = heloName_;
        message.peer = peer_;
        message.tlsVersion = connection_.TlsVersion();
        message.tlsCipher = connection_.TlsCipher();
        if (!context_.durable || !QueueMessage(message, recipients_, context_.settings,
                                               context_.counter, *context_.durable))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    recipients_.clear();
    return true;
}

}  // namespace qv::hollin
