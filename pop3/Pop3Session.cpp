// The POP3 dialogue: the command table over the session states and every command's answer.
#include "Pop3Session.h"

#include <sys/socket.h>

#include "PellarTexts.h"
#include "TopAnswer.h"
#include "log/ServiceLog.h"
#include "net/LocalHostName.h"
#include "net/WireText.h"
#include "service/Version.h"
#include "text/Atoi.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::pellar {
namespace {

// Gives each state its own bit (Authorization 1, UserGiven 2, Transaction 4, End 8), so that one
// command row can name several states by or-ing them.
constexpr unsigned Bit(SessionState state) {
    return 1U << static_cast<unsigned>(state);
}
// kLogin is 3: both states before a successful PASS. RSET and QUIT therefore act alike whether or
// not USER was given.
constexpr unsigned kLogin = Bit(SessionState::Authorization) | Bit(SessionState::UserGiven);
constexpr unsigned kTransaction = Bit(SessionState::Transaction);
// End is left out. Run stops reading once End is reached, so no command is looked up there.
constexpr unsigned kAnyState = kLogin | kTransaction;

}  // namespace

// Commands not found for the current state are answered as not implemented.
const CPop3Session::CommandSpec CPop3Session::kCommands[] = {
    {"USER", Bit(SessionState::Authorization), &CPop3Session::User},
    {"PASS", Bit(SessionState::UserGiven), &CPop3Session::Pass},
    {"RSET", kLogin, &CPop3Session::ResetLogin},
    {"QUIT", kLogin, &CPop3Session::QuitLogin},
    {"STAT", kTransaction, &CPop3Session::Stat},
    {"LIST", kTransaction, &CPop3Session::List},
    {"XAUTHLIST", kTransaction, &CPop3Session::List},
    {"UIDL", kTransaction, &CPop3Session::Uidl},
    {"TOP", kTransaction, &CPop3Session::Top},
    {"RETR", kTransaction, &CPop3Session::Retr},
    {"DELE", kTransaction, &CPop3Session::Dele},
    {"RSET", kTransaction, &CPop3Session::ResetTransaction},
    {"QUIT", kTransaction, &CPop3Session::QuitTransaction},
    {"NOOP", kAnyState, &CPop3Session::Noop},
    {"CAPA", kAnyState, &CPop3Session::Capa},
    {"STLS", Bit(SessionState::Authorization), &CPop3Session::Stls},
};

// Fills the host name, display name and the four version numbers. Minor is padded to two digits
// and build to four, e.g. 2, 10, 3332, 1 gives "2.10.3332.1".
std::string GreetingText() {
    const Version& v = kSuiteVersion;
    return Format(kReplyGreeting, LocalCanonicalHostName(), kDisplayName, v.major, v.minor, v.build,
                  v.revision);
}

void CPop3Session::Run() {
    // A failed greeting is only logged: the next read fails as well and ends the session.
    if (!Send(GreetingText())) ServiceLog().LogError(kLogGreetingFailed);
    std::string line;
    // The loop ends only when a handler sets End (either QUIT, or a failed STLS handshake) or when
    // a read fails. An overlong line gets an error reply and reading goes on.
    while (state_ != SessionState::End) {
        switch (socket_.ReadCommandLine(line)) {
            case ReadResult::Ok:
                Dispatch(line);
                break;
            case ReadResult::TooLong:
                Send(kReplyLineTooLong);
                break;
            case ReadResult::Failed:
                return;
        }
    }
}

// The first row whose state bit and verb both match wins. RSET and QUIT each have two rows with
// disjoint states, so the current state picks the handler. For example, STAT in Authorization
// gives 4 & 1 = 0, so no row matches and the reply is "-ERR command not implemented".
void CPop3Session::Dispatch(const std::string& line) {
    const CommandLine command = SplitCommandLine(line);
    for (const CommandSpec& spec : kCommands) {
        if ((spec.states & Bit(state_)) != 0 && EqualsNoCase(spec.verb, command.command)) {
            (this->*spec.handler)(command);
            return;
        }
    }
    NotImplemented(command);
}

// A negative result from SendText counts as failure. The socket is then shut down, so the caller's
// false return is the last thing said.
bool CPop3Session::Send(std::string_view text) {
    if (socket_.SendText(text) >= 0) return true;
    CloseAfterFailedSend();
    return false;
}

// MSG_MORE is set on every part except the last, so the kernel can join the parts into full
// segments. The inner loop resends the rest of a part after a partial send. A zero or negative
// count stops the whole answer at once.
void CPop3Session::SendParts(std::initializer_list<std::string_view> parts) {
    const std::string_view* last = parts.end() - 1;
    for (const std::string_view* part = parts.begin(); part != parts.end(); ++part) {
        const int flags = part == last ? 0 : MSG_MORE;
        for (std::size_t sent = 0; sent < part->size();) {
            const ssize_t count = socket_.Send(part->data() + sent, part->size() - sent, flags);
            if (count <= 0) {
                CloseAfterFailedSend();
                return;
            }
            sent += static_cast<std::size_t>(count);
        }
    }
}

void CPop3Session::CloseAfterFailedSend() {
    // A send that failed or timed out may have left half an answer on the line: nothing more
    // is said on it, and the next read ends the session.
    ::shutdown(socket_.Handle(), SHUT_RDWR);
}

// Releases the maildrop before forgetting the user, so that no open maildrop is left without a
// name.
void CPop3Session::RestartAuthorization() {
    maildrop_.Release();
    userName_.clear();
    state_ = SessionState::Authorization;
}

// The state moves to UserGiven before the reply is sent. If the send fails, the state is put back
// so that no PASS can follow on a broken dialogue.
void CPop3Session::User(const CommandLine& command) {
    if (RefusedWithoutTls()) return;
    userName_ = command.first;
    state_ = SessionState::UserGiven;
    if (Send(kReplyPasswordRequired)) return;
    ServiceLog().LogError(kLogUserFailed);
    RestartAuthorization();
}

void CPop3Session::Pass(const CommandLine& command) {
    if (RefusedWithoutTls()) return;
    // Only the word before the first blank is the password.
    if (!maildrop_.Open(userName_, command.first)) {
        // Logged, and from the second failure on answered only after a wait.
        loginFailures_.Record(socket_, userName_);
        // Back to Authorization before answering, so the client can start again with USER.
        RestartAuthorization();
        if (!Send(kReplyPasswordIncorrect)) ServiceLog().LogError(kLogPassIncorrectFailed);
        return;
    }
    // The state becomes Transaction before the status is sent. A failed send undoes the login and
    // releases the maildrop.
    state_ = SessionState::Transaction;
    if (Send(maildrop_.StatusText())) return;
    ServiceLog().LogError(kLogPassFailed);
    RestartAuthorization();
}

// No maildrop is open in these states, so there is nothing to release beyond the user name.
void CPop3Session::ResetLogin(const CommandLine&) {
    RestartAuthorization();
    Send(kReplyServerReset);
}

// Nothing is committed here, because no maildrop has been opened yet.
void CPop3Session::QuitLogin(const CommandLine&) {
    state_ = SessionState::End;
    Send(kReplyGoodbye);
}

void CPop3Session::Stat(const CommandLine&) {
    Send(maildrop_.StatusText());
}

// The argument is converted by AtoiInt, and ListingText picks the answer from that number.
void CPop3Session::List(const CommandLine& command) {
    Send(maildrop_.ListingText(AtoiInt(command.first)));
}

void CPop3Session::Uidl(const CommandLine& command) {
    Send(maildrop_.UniqueIdText(AtoiInt(command.first)));
}

// Arguments are checked before the lookup. Unusable arguments get unusableReply, a missing message
// gets "not available", and in both cases the caller just returns.
CMaildropEntry* CPop3Session::RequestedEntry(int number, bool usable, const char* unusableReply) {
    if (!usable) {
        Send(unusableReply);
        return nullptr;
    }
    CMaildropEntry* entry = maildrop_.Entry(number);
    if (entry == nullptr) Send(Format(kReplyNotAvailable, number));
    return entry;
}

// Both values must be usable. "TOP 3 0" or "TOP x 5" are refused with kReplyTopNoArguments, while
// "TOP 2 5" asks for message 2 with five body lines.
void CPop3Session::Top(const CommandLine& command) {
    const int number = AtoiInt(command.first);
    const int lines = AtoiInt(command.second);
    CMaildropEntry* entry = RequestedEntry(number, number != 0 && lines > 0, kReplyTopNoArguments);
    if (entry == nullptr) return;
    // The slices are views into the loaded content. ReleaseContent may therefore only run after
    // SendParts has finished with them.
    entry->LoadContent();
    const TopSlices slices = SliceForTop(entry->Content(), lines);
    const CWireText header(slices.header);
    const CWireText body(slices.body);
    SendParts(
        {kReplyTopFirstLine, header.View(), kTopHeaderEnd, body.View(), kReplyMessageTerminator});
    entry->ReleaseContent();
}

void CPop3Session::Retr(const CommandLine& command) {
    const int number = AtoiInt(command.first);
    CMaildropEntry* entry = RequestedEntry(number, number != 0, kReplyRetrNoNumber);
    if (entry == nullptr) return;
    // A message that cannot be read (removed, locked) is answered with its listed size and
    // no bytes; the cause is logged by LoadContent.
    entry->LoadContent();
    const CWireText content(entry->Content());
    // The string made by Format lives until the end of the full expression, so its view stays
    // valid while SendParts runs.
    SendParts({Format(kReplyOctets, entry->Size()), content.View(), kReplyMessageTerminator});
    entry->ReleaseContent();
}

// Only marks the message. Files are removed later by CommitDeletions on QUIT in the transaction
// state.
void CPop3Session::Dele(const CommandLine& command) {
    const int number = AtoiInt(command.first);
    CMaildropEntry* entry = RequestedEntry(number, number != 0, kReplyDeleNoNumber);
    if (entry == nullptr) return;
    entry->SetMark(true);
    Send(Format(kReplyMarkedForDeletion, number));
}

// Clears the marks and then also drops the login, so the client must authenticate again before any
// further mail command.
void CPop3Session::ResetTransaction(const CommandLine&) {
    maildrop_.ClearMarks();
    RestartAuthorization();
    Send(kReplyServerReset);
}

// Deletions are committed before the maildrop is released. End is set before the goodbye, so even
// a failed send ends the loop.
void CPop3Session::QuitTransaction(const CommandLine&) {
    maildrop_.CommitDeletions();
    maildrop_.Release();
    state_ = SessionState::End;
    Send(kReplyGoodbye);
}

void CPop3Session::Noop(const CommandLine&) {
    Send(kReplyServerReady);
}

// Only in the transaction state does the reply echo the verb the client sent.
void CPop3Session::NotImplemented(const CommandLine& command) {
    if (state_ == SessionState::Transaction) {
        // The verb is echoed up to its first NUL byte.
        Send(Format(kReplyCommandNotImplemented, command.command.c_str()));
    } else {
        Send(kReplyNotImplemented);
    }
}

}  // namespace qv::pellar
