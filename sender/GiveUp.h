// Giving up a message that cannot be sent: a delivery status notification to its sender,
// written as a queue file for the delivery agent, and the file itself to the error directory.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "Dialogue.h"
#include "MailFile.h"

namespace qv::sendle {

// The enhanced status code a refusal carries after its reply code ("550 5.1.1 ..." gives
// "5.1.1"), else "5.0.0" for a 5xx and "4.0.0" otherwise.
std::string RefusalStatus(int code, std::string_view reply);

// What the notification says about one message.
struct CFailure {
    std::string recipient;
    std::string status;       // "5.1.1", "4.4.7", ...
    std::string exchanger;    // where the last attempt went; empty when none
    std::string diagnostic;   // the refusing reply; empty when none
    std::time_t arrival = 0;  // the message file's time
};

// The whole notification as a message file's text: headers (without the envelope lines),
// the empty line and the multipart/report body with the original header block attached.
std::string DeliveryStatusText(const CFailure& failure, const std::string& fromDomain,
                               std::string_view originalData, std::time_t now);

// When the configuration gives up on this message (a 5xx refusal, or a file older than
// BounceAfterHours), moves the file to the error directory under its own name and, unless the
// sender is empty, queues the notification to the sender. True when the file was given up.
bool GiveUpIfDue(COutgoingMail& mail, const CAttemptReport& report, const CSendOptions& options);

}  // namespace qv::sendle
