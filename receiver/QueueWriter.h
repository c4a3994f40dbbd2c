// Queueing a received message: one file per recipient in the queue directory, all of them or
// none, each followed by its log entry and the new-mail hook.
#pragma once

#include <string>
#include <vector>

#include "QueueMail.h"
#include "ReceiverSettings.h"
#include "store/MessageFile.h"
#include "store/SyncBarrier.h"

namespace qv::hollin {

// Writes every recipient's file under a temporary name first and makes them visible only
// when all are on disk; `durable` makes the files of concurrent sessions durable together. On a
// failure logs "couldn't write ..." for the file that failed, removes what was written and returns
// false. Throws std::bad_alloc when memory runs out (nothing is then left in the queue either). A
// quoted-printable body is decoded in place in `message` when ConvertFromQP asks for it.
bool QueueMessage(ReceivedMessage& message, const std::vector<std::string>& recipients,
                  const ReceiverSettings& settings, CFileCounter& counter, CSyncBarrier& durable);

}  // namespace qv::hollin
