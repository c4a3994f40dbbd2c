// The SMTP session: command table, command loop, reply queue, greeting and the simple
// commands HELO, EHLO, HELP, NOOP, RSET and QUIT.
#include "SmtpSession.h"

#include <new>

#include "SmtpTexts.h"
#include "accounts/AddressRanges.h"
#include "accounts/AddressText.h"
#include "log/ServiceLog.h"
#include "net/LocalHostName.h"
#include "service/Version.h"
#include "text/Format.h"
#include "text/TextCase.h"

namespace qv::hollin {

namespace {

// The states a command is allowed in, as a bit set over SmtpState.
constexpr unsigned Bit(SmtpState state) {
    // Turns a state into one bit of a set, e.g. SenderGiven (2) gives 1 << 2 = 4. A command's
    // states field ORs these bits, and Dispatch tests that field against Bit(state_).
    return 1U << static_cast<unsigned>(state);
}
// All three states, 1 | 2 | 4 = 7, for commands whose state needs no check here; their own
// handlers may still refuse.
constexpr unsigned kAnyState =
    Bit(SmtpState::Connected) | Bit(SmtpState::Greeted) | Bit(SmtpState::SenderGiven);

// Picks the middle HELP line listing the commands for the current state. The return after the
// switch covers a value outside the three cases and gives the Connected list.
const char* HelpLine(SmtpState state) {
    switch (state) {
        case SmtpState::Connected:
            return kReplyHelpConnected;
        case SmtpState::Greeted:
            return kReplyHelpGreeted;
        case SmtpState::SenderGiven:
            return kReplyHelpSenderGiven;
    }
    return kReplyHelpConnected;
}

}  // namespace

// One row of kCommands. Dispatch checks a row in order: the verb, then notExtendedReply against
// extended_, then states against state_, and only then calls handler.
struct CSmtpSession::CommandEntry {
    const char* verb;
    unsigned states;               // otherwise "503 bad sequence of commands"
    const char* notExtendedReply;  // non-null: the command needs EHLO, refused with this
    void (CSmtpSession::*handler)(const CommandLine&);
    const char* outOfMemoryLog;  // logged when the handler runs out of memory
    // True only for QUIT in the table. Run returns once that command's replies are flushed.
    bool endsSession;
};

// Verbs are compared without regard to case, in this order. The EHLO check comes before the
// state check (ETRN answers 502 before 503).
const CSmtpSession::CommandEntry CSmtpSession::kCommands[] = {
    {"AUTH", kAnyState, kReplyEhloNotImplemented, &CSmtpSession::Auth, nullptr, false},
    {"BDAT", kAnyState, nullptr, &CSmtpSession::Bdat, nullptr, false},
    {"DATA", kAnyState, nullptr, &CSmtpSession::Data, nullptr, false},
    {"EHLO", kAnyState, nullptr, &CSmtpSession::Ehlo, nullptr, false},
    {"ETRN", Bit(SmtpState::Greeted), kReplyEtrnNotImplemented, &CSmtpSession::Etrn, nullptr,
     false},
    {"HELO", kAnyState, nullptr, &CSmtpSession::Helo, nullptr, false},
    {"HELP", kAnyState, nullptr, &CSmtpSession::Help, nullptr, false},
    {"MAIL", Bit(SmtpState::Greeted), nullptr, &CSmtpSession::Mail, kLogSenderNoMemory, false},
    {"NOOP", kAnyState, nullptr, &CSmtpSession::Noop, nullptr, false},
    {"RCPT", Bit(SmtpState::SenderGiven), nullptr, &CSmtpSession::Rcpt, kLogRecipientNoMemory,
     false},
    {"RSET", kAnyState, nullptr, &CSmtpSession::Rset, nullptr, false},
    {"STARTTLS", kAnyState, nullptr, &CSmtpSession::StartTls, nullptr, false},
    {"QUIT", kAnyState, nullptr, &CSmtpSession::Quit, nullptr, true},
};

// Linear scan in table order returning the first case-insensitive match, so "quit" finds the QUIT
// row. An unknown verb gives null, which Dispatch answers with 502.
const CSmtpSession::CommandEntry* CSmtpSession::FindCommand(std::string_view verb) {
    for (const CommandEntry& entry : kCommands) {
        if (EqualsNoCase(verb, entry.verb)) return &entry;
    }
    return nullptr;
}

// Both are held as references, so the socket and the context must outlive the session.
CSmtpSession::CSmtpSession(CServerSocket& connection, ReceiverContext& context)
    : connection_(connection), context_(context) {}

// A refused greeting or a failed greeting send ends the session before any line is read. Each turn
// reads one line, queues its replies and sends them as one block. It stops on a read failure, a
// send failure, or a command whose row ends the session.
void CSmtpSession::Run() {
    if (!Greet()) return;
    std::string line;
    for (;;) {
        const ReadResult read = connection_.ReadCommandLine(line);
        if (read == ReadResult::Failed) return;
        bool ends = false;
        if (read == ReadResult::TooLong) {
            QueueReply(kReplyLineTooLong);
        } else {
            ends = Dispatch(line);
        }
        // Flushing before testing ends lets QUIT's 221 reach the client before the loop exits.
        if (!FlushReplies() || ends) return;
    }
}

bool CSmtpSession::Dispatch(const std::string& line) {
    const CommandLine command = ParseCommand(line);
    const CommandEntry* entry = FindCommand(command.verb);
    if (entry == nullptr) {
        QueueReply(Format(kReplyNotImplemented, command.verb));
        return false;
    }
    // Coming before the state check, this makes AUTH after HELO (extended_ still false) get the
    // table's 502 text rather than 503.
    if (entry->notExtendedReply != nullptr && !extended_) {
        QueueReply(entry->notExtendedReply);
        return false;
    }
    // E.g. MAIL while Connected: Bit(Connected) = 1 and MAIL's states = 2, so 1 & 2 = 0 and the
    // reply is 503.
    if ((entry->states & Bit(state_)) == 0) {
        QueueReply(kReplyBadSequence);
        return false;
    }
    // A std::bad_alloc from any handler logs that row's text (when it has one) and queues 452. The
    // session goes on, and endsSession is still returned.
    try {
        (this->*entry->handler)(command);
    } catch (const std::bad_alloc&) {
        if (entry->outOfMemoryLog != nullptr) ServiceLog().LogError(entry->outOfMemoryLog);
        QueueReply(kReplyNoStorage);
    }
    return entry->endsSession;
}

void CSmtpSession::QueueReply(std::string text) {
    replies_.push_back(std::move(text));
}

// The queue is cleared before sending, so a failed send loses those replies. broken_ then makes
// every later flush fail at once, which ends Run at its next check.
bool CSmtpSession::FlushReplies() {
    if (broken_) return false;
    std::string block;
    for (const std::string& reply : replies_) block += reply;
    replies_.clear();
    if (connection_.SendText(block) < 0) {
        ServiceLog().LogError(kLogSendFailed);
        broken_ = true;
        return false;
    }
    return true;
}

// The peer is looked up once here. Access needs the address inside allowAccess, with neither the
// host name nor the address on the block list. A refused peer gets 520 (its send result is
// ignored) and a warning, and false ends Run.
bool CSmtpSession::Greet() {
    connection_.GetPeerInfo(peer_);
    const bool allowed = AddressInRanges(peer_.address, context_.settings.allowAccess) &&
                         !context_.blocks.IsBlockedHost(peer_.hostName) &&
                         !context_.blocks.IsBlockedHost(peer_.address);
    if (!allowed) {
        QueueReply(kReplyNoAccess);
        FlushReplies();
        ServiceLog().LogWarning(Format(kLogNotAllowed, peer_.address, peer_.port));
        return false;
    }
    QueueReply(Format(kReplyGreeting, LocalCanonicalHostName(), kDisplayName,
                      FormatVersion(kSuiteVersion)));
    return FlushReplies();
}

// The envelope is emptied and the name stored even when the reply is a refusal. After EHLO, HELO
// is refused with 503. Without EHLO, HELO may be repeated and is answered 250 each time.
void CSmtpSession::Helo(const CommandLine& command) {
    sender_.clear();
    recipients_.clear();
    // The name goes into the Received line and the log: no control character may end a line.
    heloName_ = ReplaceControlCharacters(command.first);
    if (extended_) {
        QueueReply(kReplyHeloTwice);
        return;
    }
    ServiceLog().LogInfo(Format(kLogHelo, peer_.hostName, peer_.address, peer_.port, heloName_));
    if (state_ == SmtpState::Connected) state_ = SmtpState::Greeted;
    QueueReply(Format(kReplyHelo, LocalCanonicalHostName(), peer_.hostName, peer_.address));
}

// Accepted only while Connected. Otherwise the reply is 503 if EHLO was already given and 502 if
// HELO came first. Success sets extended_, which the table requires for AUTH and ETRN.
void CSmtpSession::Ehlo(const CommandLine& command) {
    sender_.clear();
    recipients_.clear();
    // The name goes into the Received line and the log: no control character may end a line.
    heloName_ = ReplaceControlCharacters(command.first);
    if (state_ != SmtpState::Connected) {
        QueueReply(extended_ ? kReplyEhloTwice : kReplyEhloNotImplemented);
        return;
    }
    ServiceLog().LogInfo(Format(kLogEhlo, peer_.hostName, peer_.address, peer_.port, heloName_));
    state_ = SmtpState::Greeted;
    extended_ = true;
    QueueReply(Format(kReplyEhloFirst, LocalCanonicalHostName(), peer_.hostName, peer_.address) +
               EhloExtensions());
}

// The reply is three parts: the opening 214- line, the state's command list, and the closing line.
void CSmtpSession::Help(const CommandLine& /*command*/) {
    QueueReply(std::string(kReplyHelpFirst) + HelpLine(state_) + kReplyHelpLast);
}

void CSmtpSession::Noop(const CommandLine& /*command*/) {
    QueueReply(kReplyNoop);
}

// Before any greeting the state stays Connected. Otherwise it returns to Greeted with the sender
// dropped, so MAIL must come again.
void CSmtpSession::Rset(const CommandLine& /*command*/) {
    ResetTransaction();
    QueueReply(kReplyReset);
    if (state_ != SmtpState::Connected) state_ = SmtpState::Greeted;
}

// Only queues and logs. Ending the session comes from the table's endsSession, after Run has
// flushed this reply.
void CSmtpSession::Quit(const CommandLine& /*command*/) {
    QueueReply(kReplyGoodbye);
    ServiceLog().LogInfo(Format(kLogTerminated, peer_.address, peer_.port));
}

// Clears the sender and then everything AbandonMessage clears.
void CSmtpSession::ResetTransaction() {
    sender_.clear();
    AbandonMessage();
}

// Keeps sender_, unlike ResetTransaction, and clears chunking_ so that no BDAT data of this
// message is still marked as pending.
void CSmtpSession::AbandonMessage() {
    recipients_.clear();
    data_.Clear();
    chunking_ = false;
}

}  // namespace qv::hollin
