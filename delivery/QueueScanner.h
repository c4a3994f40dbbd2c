// CQueueScanner: lists the message files of the queue directory and works them off, moving a
// file whose delivery failed into the error directory under its own name.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "DeliveryAgent.h"
#include "DeliverySettings.h"
#include "StopSignal.h"

namespace qv::sortwell {

// The "*.eml" names of a directory that are not directories themselves, sorted by name (the
// time-stamped names then come oldest first). False when the directory cannot be read.
bool ListMessageFiles(const std::string& directory, std::vector<std::string>& names);

class CQueueScanner {
  public:
    CQueueScanner(const DeliverySettings& settings, CDeliveryAgent& agent, CStopSignal& stop);

    // Replaces the list with the queue's message files; false when QueueDir cannot be read.
    bool Scan();
    bool IsEmpty() const { return names_.empty(); }

    // Hands every listed file to the agent, in batches whose copies are synced together; a
    // failed one goes to the error directory, and when that move fails too the loop pauses a
    // second. A stop request does not end the pass (it only shortens the pauses). Returns how
    // many files left the queue.
    std::size_t ProcessAll();

  private:
    std::size_t ProcessBatch();
    // Logs the failed delivery and moves the file to the error directory; true when it left
    // the queue that way.
    bool GiveUp(const std::string& name);
    bool MoveToErrorDir(const std::string& name) const;

    const DeliverySettings& settings_;
    CDeliveryAgent& agent_;
    CStopSignal& stop_;
    std::deque<std::string> names_;
};

}  // namespace qv::sortwell
