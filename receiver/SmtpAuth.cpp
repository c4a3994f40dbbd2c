// AUTH LOGIN: the two base64 prompts and the check against the account list.
#include "Base64.h"
#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "TextFormat.h"

namespace qv::hollin {

void CSmtpSession::Auth(const CommandLine& command) {
    if (!AuthAllowed()) {
        QueueReply(kReplyEncryptionRequired);
        return;
    }
    if (authenticated_) {
        QueueReply(kReplyAuthTwice);
        return;
    }
    if (!EqualsNoCase(command.first, "LOGIN")) {
        QueueReply(FormatText(kReplyMechanism, command.first));
        return;
    }
    // Both lines are asked for even when the user is unknown.
    std::string user;
    std::string password;
    if (!PromptAndRead(kPromptUsername, user) || !PromptAndRead(kPromptPassword, password)) return;
    std::string stored;
    authenticated_ =
        context_.accounts.Lookup(Base64Decode(user), &stored) && Base64Decode(password) == stored;
    QueueReply(authenticated_ ? kReplyAuthOk : kReplyAuthRejected);
}

bool CSmtpSession::PromptAndRead(const char* prompt, std::string& answer) {
    QueueReply(FormatText(kReplyAuthPrompt, Base64Encode(prompt)));
    if (!FlushReplies()) return false;
    const ReadResult read = connection_.ReadCommandLine(answer);
    if (read == ReadResult::Failed) {
        broken_ = true;
        return false;
    }
    // An over-long answer matches no account.
    if (read == ReadResult::TooLong) answer.clear();
    return true;
}

}  // namespace qv::hollin
