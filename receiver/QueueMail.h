// Building the message of one queue file: Hollin's Received line, the envelope, the sender
// masking, the windows-1252 relabelling and the quoted-printable conversion.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "HostInfo.h"
#include "Mail.h"
#include "ReceiverSettings.h"

namespace qv::hollin {

// What all copies of one received message share.
struct ReceivedMessage {
    std::string data;  // as DATA stores it: dot-stuffed, without the CR LF before the end line
    std::string sender;
    std::string heloName;
    HostInfo peer;
    std::string tlsVersion;  // of the connection, empty without TLS
    std::string tlsCipher;
};

// The message of the copy for one recipient, stamped with `now`.
CMail BuildQueueMail(const ReceivedMessage& message, const std::string& recipient,
                     const ReceiverSettings& settings, std::time_t now);

// BDAT data in the form DATA data is stored in: a "." at the start of a line is doubled and
// the final CR LF is dropped, so that senders that add the end line get the message back.
std::string ToDataForm(std::string_view chunks);

}  // namespace qv::hollin
