// CQueueWatch: tells the idle queue loop that a message file has arrived in the queue
// directory (renamed in, or written there and closed), so that it need not wait out its sleep.
#pragma once

#include <string>

#include "store/FileDescriptor.h"

namespace qv::sortwell {

class CQueueWatch {
  public:
    // Watches the directory; where that is not possible the descriptor is -1 and the loop
    // simply sleeps.
    explicit CQueueWatch(const std::string& directory);

    // Readable when changes wait to be taken.
    int Descriptor() const { return watch_.Get(); }
    // Takes the waiting changes; true when one of them was a "*.eml" file.
    bool TakeMessageArrivals();

  private:
    CFileDescriptor watch_;
};

}  // namespace qv::sortwell
