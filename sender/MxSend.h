// Sending one message file straight to the mail exchanger of its recipient's domain.
#pragma once

#include <string>

#include "Dialogue.h"

namespace qv::sendle {

// Loads the file, finds the most preferred exchanger of the recipient's domain and sends the
// message there. Returns 0 (sent, or left to another run that holds the file), 2 (MX
// resolution failed), 3, 5 (from the dialogue), 6 (recipient without "@") or 7 (not loaded).
int SendFileToMx(const std::string& path, const CSendOptions& options);

}  // namespace qv::sendle
