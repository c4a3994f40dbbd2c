// Building the message of one queue file: Hollin's Received line, the envelope, the sender
// masking, the windows-1252 relabelling and the quoted-printable conversion.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "ReceiverSettings.h"
#include "net/HostInfo.h"
#include "store/Mail.h"
#include "store/MessageBuffer.h"

namespace qv::hollin {

// What all copies of one received message share.
struct ReceivedMessage {
    CMessageBuffer data;  // as DATA stores it: dot-stuffed, without the CR LF before the end line
    std::string sender;
    std::string heloName;
    HostInfo peer;
    // Set by ConvertReceivedBody: the body in `data` was decoded from quoted-printable.
    bool bodyConverted = false;
    std::string tlsVersion;  // of the connection, empty without TLS
    std::string tlsCipher;
};

// The copy for one recipient: its header fields, and its body, which stays in the received
// data so that a large message is held once however many recipients it has.
struct QueueCopyMail {
    CMail mail;             // header fields only; its own body is empty
    std::string_view body;  // points into ReceivedMessage::data
};

// With ConvertFromQP, decodes a quoted-printable body once for all copies, in place in the
// received data (the decoded form is never longer).
void ConvertReceivedBody(ReceivedMessage& message, const ReceiverSettings& settings);

// The copy for one recipient, stamped with `now`.
QueueCopyMail BuildQueueMail(const ReceivedMessage& message, const std::string& recipient,
                             const ReceiverSettings& settings, std::time_t now);

// BDAT data in the form DATA data is stored in: a bare LF becomes CR LF, a "." at the start of
// a line is doubled and the final line end is dropped, so that senders that add the end line
// get the message back. Works in the buffer it is given, which it returns.
CMessageBuffer ToDataForm(CMessageBuffer chunks);

}  // namespace qv::hollin
