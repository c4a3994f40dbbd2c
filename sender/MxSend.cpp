// Sending one message file to the exchangers of its recipient's domain.
#include "MxSend.h"

#include <vector>

#include "ExitCodes.h"
#include "GiveUp.h"
#include "MailFile.h"
#include "MxLookup.h"
#include "Output.h"
#include "Resolver.h"
#include "SendleTexts.h"

namespace qv::sendle {

namespace {

// The exchangers, most preferred first, or the exit code when there are none. Every lookup
// starts from freshly read resolver settings.
int FindExchangers(const std::string& domain, std::vector<std::string>& hosts) {
    const CResolverScope resolver;
    int resultCode = 0;
    const int count = getmxrr(domain, hosts, true, resultCode);
    if (resultCode == kExTempFail) {
        Print(kTextMxRetryLater);
        return kExitRetryLater;
    }
    if (count == -1) {
        Print(kTextMxFailed);
        return kExitRetryLater;
    }
    return kExitSent;
}

// One exchanger after the other until one takes the message or refuses it for good; only
// the first when the configuration does not ask for all of them.
int SendToExchangers(const std::vector<std::string>& hosts, COutgoingMail& mail,
                     const CSendOptions& options, CAttemptReport& report) {
    const std::size_t tries = options.config.tryAllExchangers ? hosts.size() : 1;
    int result = 0;
    for (std::size_t i = 0; i < tries; ++i) {
        if (i > 0) PrintF(kTextNextExchanger, hosts[i].c_str());
        result = SendToMx(hosts[i], mail, options, report);
        if (report.delivered || report.Permanent()) break;
    }
    return result;
}

}  // namespace

int SendFileToMx(const std::string& path, const CSendOptions& options) {
    COutgoingMail mail;
    switch (mail.LoadAndReport(path, options.sender.value_or(""), options.recipient.value_or(""))) {
        case LoadResult::Failed:
            return kExitCannotContinue;
        case LoadResult::InUse:
            return kExitSent;
        case LoadResult::Loaded:
            break;
    }
    const std::size_t at = mail.Recipient().find('@');
    if (at == std::string::npos) return kExitNoAt;
    std::vector<std::string> hosts;
    CAttemptReport report;
    int result = FindExchangers(mail.Recipient().substr(at + 1), hosts);
    if (result == kExitSent) result = SendToExchangers(hosts, mail, options, report);
    if (!report.delivered) GiveUpIfDue(mail, report, options);
    return result;
}

}  // namespace qv::sendle
