// Sending one message file to the exchangers of its recipient's domain.
#include "MxSend.h"

#include <vector>

#include "GiveUp.h"
#include "MailFile.h"
#include "MxLookup.h"
#include "Output.h"
#include "Resolver.h"
#include "SendleTexts.h"

namespace qv::sendle {

namespace {

constexpr int kResultMxFailed = 2;
constexpr int kResultNoAt = 6;
constexpr int kResultNotLoaded = 7;

// The exchangers, most preferred first, or the exit code when there are none. Every lookup
// starts from freshly read resolver settings.
int FindExchangers(const std::string& domain, std::vector<std::string>& hosts) {
    const CResolverScope resolver;
    int resultCode = 0;
    const int count = getmxrr(domain, hosts, true, resultCode);
    if (resultCode == kExTempFail) {
        Print(kTextMxRetryLater);
        return kResultMxFailed;
    }
    if (count == -1) {
        Print(kTextMxFailed);
        return kResultMxFailed;
    }
    return 0;
}

// One exchanger after the other until one takes the message or refuses it for good; only
// the first when the configuration does not ask for all of them.
int SendToExchangers(const std::vector<std::string>& hosts, const CMessageToSend& message,
                     const CSendOptions& options, CLockedFile& lock, CAttemptReport& report) {
    const std::size_t tries = options.config.tryAllExchangers ? hosts.size() : 1;
    int result = 0;
    for (std::size_t i = 0; i < tries; ++i) {
        if (i > 0) PrintF(kTextNextExchanger, hosts[i]);
        result = SendToMx(hosts[i], message.path, message.sender, message.recipient, message.data,
                          options, lock, report);
        if (report.delivered || report.Permanent()) break;
    }
    return result;
}

}  // namespace

int SendFileToMx(const std::string& path, const CSendOptions& options) {
    CMessageToSend message{path, options.sender.value_or(""), options.recipient.value_or(""), {}};
    CLockedFile lock;
    switch (LoadMailFile(path, message.sender, message.recipient, message.data, lock)) {
        case LoadResult::Failed:
            PrintF(kTextFatalLoad, path);
            return kResultNotLoaded;
        case LoadResult::InUse:
            PrintF(kTextSkipLocked, path);
            return 0;
        case LoadResult::Loaded:
            break;
    }
    const std::size_t at = message.recipient.find('@');
    if (at == message.recipient.npos) return kResultNoAt;
    std::vector<std::string> hosts;
    CAttemptReport report;
    int result = FindExchangers(message.recipient.substr(at + 1), hosts);
    if (result == 0) result = SendToExchangers(hosts, message, options, lock, report);
    if (!report.delivered) GiveUpIfDue(message, report, options, lock);
    return result;
}

}  // namespace qv::sendle
