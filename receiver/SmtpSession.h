// CSmtpSession: one SMTP connection of the receiver, from the greeting to QUIT, with its
// state machine, command table and reply queue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ReceiverContext.h"
#include "SmtpCommand.h"
#include "accounts/LoginFailures.h"
#include "net/HostInfo.h"
#include "net/ServerSocket.h"
#include "store/MessageBuffer.h"

namespace qv::hollin {

enum class SmtpState { Connected = 0, Greeted = 1, SenderGiven = 2 };

// What a client gave in an AUTH exchange, decoded. A malformed answer is not wellFormed and
// matches no account.
struct AuthCredentials {
    std::string user;
    std::string password;
    bool wellFormed = true;
};

// How the data buffer was filled: DATA data ends with the end marker; BDAT data is the chunks.
enum class InputKind { Data, Bdat };

class CSmtpSession {
  public:
    CSmtpSession(CServerSocket& connection, ReceiverContext& context);

    // Greeting, then the command loop; returns when the session is over.
    void Run();

  private:
    // The command table (SmtpSession.cpp) and the AUTH mechanisms (SmtpAuth.cpp).
    struct CommandEntry;
    struct Mechanism;
    static const CommandEntry kCommands[];
    static const Mechanism kMechanisms[];
    static const CommandEntry* FindCommand(std::string_view verb);
    static const Mechanism* FindMechanism(std::string_view name);

    // Appends a reply text (complete lines with CR LF) to the reply queue.
    void QueueReply(std::string text);
    // Sends every queued text in one block (an empty one too); false after a send error.
    bool FlushReplies();

    // One handler per command; each queues its replies.
    bool Greet();
    void Helo(const CommandLine& command);
    void Ehlo(const CommandLine& command);
    void Help(const CommandLine& command);
    void Noop(const CommandLine& command);
    void Rset(const CommandLine& command);
    void Quit(const CommandLine& command);
    void Mail(const CommandLine& command);
    void Rcpt(const CommandLine& command);
    void Auth(const CommandLine& command);
    void Data(const CommandLine& command);
    void Bdat(const CommandLine& command);
    void Etrn(const CommandLine& command);
    void StartTls(const CommandLine& command);

    // Each AUTH mechanism's reading of the credentials, with its initial response (empty when
    // none was sent); false when the session is gone.
    bool ReadLoginCredentials(const std::string& initialResponse, AuthCredentials& given);
    bool ReadPlainCredentials(const std::string& initialResponse, AuthCredentials& given);

    // Writes one queue file per recipient, for all of them or for none.
    bool StoreMail(CMessageBuffer& data, InputKind kind);

    // Runs the handler of one command line; true when the session ends after its replies.
    bool Dispatch(const std::string& line);
    // Empties the envelope and the data of a transaction (MAIL, RSET).
    void ResetTransaction();
    // Drops the recipients and the data of the message being received.
    void AbandonMessage();
    // Reads a BDAT chunk into the message; when memory runs out, the message is given up
    // before std::bad_alloc goes on to the dispatcher.
    ReadResult ReadChunkOrAbandon(long long size);
    // Reads and throws away a BDAT chunk that is refused before it is read.
    void DiscardChunk(long long size);
    // One more line of the AUTH exchange after a prompt; false when the session is gone.
    bool PromptAndRead(const char* prompt, std::string& answer);
    bool IsAccountPassword(const AuthCredentials& given) const;
    bool IsRelayAllowed() const;
    // The EHLO extension lines for this connection (STARTTLS offered, AUTH only where allowed).
    std::string EhloExtensions() const;
    // Whether AUTH may be offered and used on this connection.
    bool AuthAllowed() const;
    // Size check and queueing at the end of a message; true when it was queued.
    bool FinishMessage(InputKind kind);

    SmtpState state_ = SmtpState::Connected;
    bool extended_ = false;
    bool authenticated_ = false;
    CLoginFailures loginFailures_;
    std::string heloName_;
    std::string sender_;
    std::vector<std::string> recipients_;
    CServerSocket& connection_;
    std::vector<std::string> replies_;
    CMessageBuffer data_;
    bool chunking_ = false;  // BDAT chunks of an unfinished message are in data_
    bool broken_ = false;    // a reply could not be sent: the session is over

    ReceiverContext& context_;
    HostInfo peer_;  // looked up once at the greeting
};

}  // namespace qv::hollin
