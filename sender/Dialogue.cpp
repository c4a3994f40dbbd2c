// The two SMTP dialogues of Sendle and the report of connection failures.
#include "Dialogue.h"

#include <ctime>

#include "ExitCodes.h"
#include "GiveUp.h"
#include "MailFile.h"
#include "Output.h"
#include "SendleTexts.h"
#include "net/WireText.h"

namespace qv::sendle {

namespace {

// Keeps the reply that failed a step, before QUIT replaces it.
void Note(const CSmtpSender& smtp, CAttemptReport* report) {
    if (report == nullptr) return;
    report->code = smtp.LastCode();
    report->reply = smtp.LastReply();
}

// A refused step: its reply with the alert, then QUIT, and when even that is refused the
// connection is closed here.
int Refused(CSmtpSender& smtp, CAttemptReport* report = nullptr) {
    Note(smtp, report);
    smtp.PrintReplyAlert();
    if (!smtp.Quit()) smtp.Close();
    return kExitDialogueFailed;
}

// A server that cannot give the TLS that is required: the file stays for a later run.
int TlsNotGiven(CSmtpSender& smtp, const char* format, const std::string& shownName,
                const std::string& reason = "") {
    std::string shownReason = reason;
    while (!shownReason.empty() && (shownReason.back() == '\n' || shownReason.back() == '\r'))
        shownReason.pop_back();
    // kTextTlsUnavailable has no place for a reason; an empty one adds nothing to it.
    PrintF(format, shownName, shownReason);
    if (smtp.IsTls() || !smtp.IsOpen() || !smtp.Quit()) smtp.Close();
    return kExitRetryLater;
}

// EHLO, STARTTLS when the server offers it, and EHLO again over TLS; a server that does not
// know EHLO gets the HELO dialogue. A relay's certificate must chain to the system's CA store
// and name the relay; an exchanger's is taken as it is, as mail between exchangers does.
int GreetWithTls(CSmtpSender& smtp, const std::string& shownName, TlsPolicy tls, bool verify,
                 CAttemptReport* report) {
    const int code = smtp.Ehlo();
    if (code == 0) return Refused(smtp, report);
    if (code != 250) {
        if (tls == TlsPolicy::Required) return TlsNotGiven(smtp, kTextTlsUnavailable, shownName);
        if (!smtp.Helo()) return Refused(smtp, report);
        smtp.PrintReply();
        return kExitSent;
    }
    smtp.PrintReply();
    if (!smtp.OffersStartTls()) {
        if (tls == TlsPolicy::Required) return TlsNotGiven(smtp, kTextTlsUnavailable, shownName);
        return kExitSent;
    }
    const int tlsReply = smtp.RequestTls();
    if (tlsReply != 220) {
        // A refusal leaves the connection as it was: opportunistic TLS goes on in clear text.
        if (tlsReply == 0 || tls == TlsPolicy::Required) {
            return TlsNotGiven(smtp, kTextTlsFailed, shownName,
                               tlsReply == 0 ? "no reply to STARTTLS" : smtp.LastReply());
        }
        smtp.PrintReply();
        return kExitSent;
    }
    std::string reason;
    if (!smtp.StartTls(CTlsContext::Client(verify), verify ? shownName : "", reason)) {
        return TlsNotGiven(smtp, kTextTlsFailed, shownName, reason.empty() ? "?" : reason);
    }
    PrintF(kTextTlsStarted, smtp.TlsVersion(), smtp.TlsCipher());
    if (smtp.Ehlo() != 250) return Refused(smtp, report);
    smtp.PrintReply();
    return kExitSent;
}

// Connect, greeting and HELO (or EHLO and STARTTLS when TLS is asked for); on failure the
// result code, else 0.
int OpenDialogue(CSmtpSender& smtp, const std::string& host, const std::string& shownName, int port,
                 bool announce, TlsPolicy tls, bool verify, CAttemptReport* report = nullptr) {
    if (!smtp.Connect(host, port)) {
        PrintSocketError(smtp.LastError());
        return kExitNoConnection;
    }
    if (announce) PrintF(kTextConnectedTo, shownName);
    if (smtp.ReadGreeting() != 220) return Refused(smtp, report);
    smtp.PrintReply();
    if (tls != TlsPolicy::Off) return GreetWithTls(smtp, shownName, tls, verify, report);
    if (!smtp.Helo()) return Refused(smtp, report);
    smtp.PrintReply();
    return kExitSent;
}

// The signature field for the message as it goes on the wire, or nothing.
std::string SignatureField(const CDkimSigner* signer, const std::string& message) {
    if (signer == nullptr) return {};
    const CWireText wire(message);
    return signer->Sign(wire.View(), std::time(nullptr));
}

// MAIL, RCPT and DATA, each reply echoed; false at the first refusal (not yet echoed).
bool SendMessage(CSmtpSender& smtp, const std::string& sender, const std::string& recipient,
                 const std::string& message, const CDkimSigner* signer) {
    if (!smtp.MailFrom(sender)) return false;
    smtp.PrintReply();
    if (!smtp.RcptTo(recipient)) return false;
    smtp.PrintReply();
    if (!smtp.Data(message, SignatureField(signer, message))) return false;
    smtp.PrintReply();
    return true;
}

void FinishSentFile(COutgoingMail& mail, const CSendOptions& options) {
    if (options.keep || options.console) return;
    PrintF(kTextRemovingFile, mail.Path().c_str());
    mail.DeleteSent();
}

int CloseDialogue(CSmtpSender& smtp) {
    if (smtp.Quit()) {
        smtp.PrintReply();
        return kExitSent;
    }
    smtp.PrintReplyAlert();
    smtp.Close();
    return kExitDialogueFailed;
}

// The host to connect to: an address literal "[a.b.c.d]" is the address itself.
std::string ConnectHost(const std::string& exchanger) {
    if (exchanger.size() > 2 && exchanger.front() == '[' && exchanger.back() == ']') {
        return exchanger.substr(1, exchanger.size() - 2);
    }
    return exchanger;
}

}  // namespace

void PrintSocketError(int code) {
    for (const SocketErrorText& entry : kTextSocketErrors) {
        if (entry.code == code) {
            Print(entry.text);
            return;
        }
    }
    Print(kTextUnknownSocketError);
}

int SendToServer(const std::string& server, std::deque<std::string> files,
                 const CSendOptions& options) {
    CSmtpSender smtp(options.timeouts);
    if (const int failed =
            OpenDialogue(smtp, server, server, options.port, false, options.tls, true))
        return failed;
    while (!files.empty()) {
        const std::string path = std::move(files.front());
        files.pop_front();
        COutgoingMail mail;
        switch (mail.LoadAndReport(path, options.sender.value_or(""),
                                   options.recipient.value_or(""), options.console)) {
            case LoadResult::Failed:
                Print(kTextUnableToContinue);
                return kExitCannotContinue;
            case LoadResult::InUse:
                continue;
            case LoadResult::Loaded:
                break;
        }
        if (options.bounce) mail.ClearSender();
        if (!SendMessage(smtp, mail.Sender(), mail.Recipient(), mail.Data(),
                         options.signer.get())) {
            CAttemptReport report;
            report.exchanger = server;
            Note(smtp, &report);
            smtp.PrintReplyAlert();
            if (!smtp.Reset()) {
                Print(kTextCouldNotReset);
                return kExitCannotContinue;
            }
            GiveUpIfDue(mail, report, options);
            continue;
        }
        FinishSentFile(mail, options);
    }
    return CloseDialogue(smtp);
}

int SendToMx(const std::string& exchanger, COutgoingMail& mail, const CSendOptions& options,
             CAttemptReport& report) {
    report = {};
    report.exchanger = exchanger;
    CSmtpSender smtp(options.timeouts);
    if (const int failed = OpenDialogue(smtp, ConnectHost(exchanger), exchanger, options.port, true,
                                        options.tls, false, &report)) {
        return failed;
    }
    // The command line's addresses go on the wire as given, even when empty.
    std::string sender = options.sender.value_or(mail.Sender());
    if (options.bounce) sender.clear();
    const std::string recipient = options.recipient.value_or(mail.Recipient());
    if (!SendMessage(smtp, sender, recipient, mail.Data(), options.signer.get()))
        return Refused(smtp, &report);
    report.delivered = true;
    FinishSentFile(mail, options);
    return CloseDialogue(smtp);
}

}  // namespace qv::sendle
