// AUTH LOGIN and AUTH PLAIN: reading the credentials of each mechanism and the check against
// the account list.
#include <optional>

#include "SmtpSession.h"
#include "SmtpTexts.h"
#include "text/Base64.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::hollin {

namespace {

// An initial response of "=" stands for an empty one.
constexpr std::string_view kEmptyResponse = "=";

// "authzid NUL authcid NUL passwd"; the session can only act as the user who logs in, so an
// authorisation identity must be empty or that user.
AuthCredentials ParsePlainMessage(std::string_view message) {
    AuthCredentials given;
    given.wellFormed = false;
    const auto first = message.find('\0');
    if (first == std::string_view::npos) return given;
    const auto second = message.find('\0', first + 1);
    if (second == std::string_view::npos) return given;
    const std::string_view authzid = message.substr(0, first);
    given.user = message.substr(first + 1, second - first - 1);
    given.password = message.substr(second + 1);
    given.wellFormed = given.password.find('\0') == std::string::npos &&
                       (authzid.empty() || authzid == given.user);
    return given;
}

}  // namespace

struct CSmtpSession::Mechanism {
    const char* name;
    bool (CSmtpSession::*read)(const std::string& initialResponse, AuthCredentials& given);
};

// Mechanism names are compared without regard to case.
const CSmtpSession::Mechanism CSmtpSession::kMechanisms[] = {
    {"LOGIN", &CSmtpSession::ReadLoginCredentials},
    {"PLAIN", &CSmtpSession::ReadPlainCredentials},
};

const CSmtpSession::Mechanism* CSmtpSession::FindMechanism(std::string_view name) {
    for (const Mechanism& entry : kMechanisms) {
        if (EqualsNoCase(name, entry.name)) return &entry;
    }
    return nullptr;
}

void CSmtpSession::Auth(const CommandLine& command) {
    if (!AuthAllowed()) {
        QueueReply(kReplyEncryptionRequired);
        return;
    }
    if (authenticated_) {
        QueueReply(kReplyAuthTwice);
        return;
    }
    const Mechanism* mechanism = FindMechanism(command.first);
    if (mechanism == nullptr) {
        QueueReply(Format(kReplyMechanism, command.first));
        return;
    }
    AuthCredentials given;
    if (!(this->*mechanism->read)(command.second, given)) return;
    authenticated_ = IsAccountPassword(given);
    if (!authenticated_) loginFailures_.Record(connection_, given.user);
    QueueReply(authenticated_ ? kReplyAuthOk : kReplyAuthRejected);
}

bool CSmtpSession::ReadLoginCredentials(const std::string& initialResponse,
                                        AuthCredentials& given) {
    // The user name comes with the command or is asked for; the password is always asked
    // for, even when the user is unknown.
    std::string user = initialResponse == kEmptyResponse ? std::string() : initialResponse;
    std::string password;
    if (initialResponse.empty() && !PromptAndRead(kReplyPromptUsername, user)) return false;
    if (!PromptAndRead(kReplyPromptPassword, password)) return false;
    given.user = Base64Decode(user);
    // The password of an unknown user is never decoded.
    if (context_.accounts.Lookup(given.user)) given.password = Base64Decode(password);
    return true;
}

bool CSmtpSession::ReadPlainCredentials(const std::string& initialResponse,
                                        AuthCredentials& given) {
    std::string response = initialResponse;
    if (response.empty() && !PromptAndRead(kReplyPromptPlain, response)) return false;
    if (response == kEmptyResponse) response.clear();
    // Malformed base64 and a cancel ("*") are failed logins like a wrong password.
    const std::optional<std::string> message = Base64DecodeStrict(response);
    if (message) {
        given = ParsePlainMessage(*message);
    } else {
        given.wellFormed = false;
    }
    return true;
}

bool CSmtpSession::IsAccountPassword(const AuthCredentials& given) const {
    std::string stored;
    // An account whose stored password is empty cannot be logged into.
    return given.wellFormed && context_.accounts.Lookup(given.user, &stored) && !stored.empty() &&
           given.password == stored;
}

bool CSmtpSession::PromptAndRead(const char* prompt, std::string& answer) {
    QueueReply(Format(kReplyAuthPrompt, Base64Encode(prompt)));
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
