// Sending one message file to the most preferred exchanger of its recipient's domain.
#include "MxSend.h"

#include <vector>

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

// The most preferred exchanger, or the exit code when there is none. Every lookup starts
// from freshly read resolver settings.
int FindExchanger(const std::string& domain, std::string& exchanger) {
    const CResolverScope resolver;
    int resultCode = 0;
    std::vector<std::string> hosts;
    const int count = getmxrr(domain, hosts, true, resultCode);
    if (resultCode == kExTempFail) {
        Print(kTextMxRetryLater);
        return kResultMxFailed;
    }
    if (count == -1) {
        Print(kTextMxFailed);
        return kResultMxFailed;
    }
    exchanger = std::move(hosts.front());
    return 0;
}

}  // namespace

int SendFileToMx(const std::string& path, const CSendOptions& options) {
    std::string sender = options.sender.value_or("");
    std::string recipient = options.recipient.value_or("");
    std::string message;
    CLockedFile lock;
    switch (LoadMailFile(path, sender, recipient, message, lock)) {
        case LoadResult::Failed:
            PrintF(kTextFatalLoad, path.c_str());
            return kResultNotLoaded;
        case LoadResult::InUse:
            PrintF(kTextSkipLocked, path.c_str());
            return 0;
        case LoadResult::Loaded:
            break;
    }
    const std::size_t at = recipient.find('@');
    if (at == recipient.npos) return kResultNoAt;
    std::string exchanger;
    if (const int failed = FindExchanger(recipient.substr(at + 1), exchanger)) return failed;
    return SendToMx(exchanger, path, sender, recipient, message, options, lock);
}

}  // namespace qv::sendle
