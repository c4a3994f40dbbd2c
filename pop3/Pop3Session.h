// CPop3Session: one POP3 dialogue on an accepted connection, from the greeting to QUIT or the
// end of the connection, over the states authorization, user-given and transaction.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "CommandLine.h"
#include "Maildrop.h"
#include "accounts/LoginFailures.h"
#include "net/ServerSocket.h"
#include "tls/TlsServer.h"

namespace qv::pellar {

enum class SessionState { Authorization, UserGiven, Transaction, End };

class CPop3Session {
  public:
    // tls: the service's TLS settings and certificate; null serves without TLS.
    CPop3Session(CServerSocket& socket, std::string spoolDir,
                 std::shared_ptr<const CTlsServer> tls = nullptr)
        : socket_(socket), maildrop_(std::move(spoolDir)), tls_(std::move(tls)) {}

    // Greets, then answers command after command until QUIT or until a read fails. A session
    // that ends without QUIT deletes nothing.
    void Run();

    SessionState State() const { return state_; }

  private:
    using Handler = void (CPop3Session::*)(const CommandLine&);
    struct CommandSpec {
        std::string_view verb;
        unsigned states;  // bit set of the SessionState values the row applies to
        Handler handler;
    };
    static const CommandSpec kCommands[];

    void Dispatch(const std::string& line);

    // Authorization and user-given states.
    void User(const CommandLine& command);
    void Pass(const CommandLine& command);
    void ResetLogin(const CommandLine& command);
    void QuitLogin(const CommandLine& command);
    // Transaction state.
    void Stat(const CommandLine& command);
    void List(const CommandLine& command);
    void Uidl(const CommandLine& command);
    void Top(const CommandLine& command);
    void Retr(const CommandLine& command);
    void Dele(const CommandLine& command);
    void ResetTransaction(const CommandLine& command);
    void QuitTransaction(const CommandLine& command);
    // TLS (capabilities, upgrade, and the refusal of clear-text logins).
    void Capa(const CommandLine& command);
    void Stls(const CommandLine& command);
    bool RefusedWithoutTls();
    // Every state.
    void Noop(const CommandLine& command);
    void NotImplemented(const CommandLine& command);

    // The entry a RETR, TOP or DELE names, or nullptr after answering: unusableReply when the
    // arguments are not usable, "-ERR mail %d not available" when there is no such message.
    CMaildropEntry* RequestedEntry(int number, bool usable, const char* unusableReply);
    // Back to the authorization state with no user and no maildrop.
    void RestartAuthorization();
    bool Send(std::string_view text);
    void CloseAfterFailedSend();
    // Sends the parts as one transmission (the kernel is told more follows until the last),
    // without joining them in memory.
    void SendParts(std::initializer_list<std::string_view> parts);

    CServerSocket& socket_;
    CMaildrop maildrop_;
    std::shared_ptr<const CTlsServer> tls_;
    std::string userName_;
    CLoginFailures loginFailures_;
    SessionState state_ = SessionState::Authorization;
};

// The greeting: "+OK <canonical host name> Quorvane POP3 Server Version 2.10.3332.1".
std::string GreetingText();

}  // namespace qv::pellar
