// The new-mail hook: "newmail.cmd" run after a message file was written into a directory.
#pragma once

#include <string>

namespace qv {

// Runs "newmail.cmd" with /bin/sh, looked up in `directory` first and then along PATH, with
// `directory` as the child's working directory (the process's own current directory is never
// changed), and waits for it; its exit status is ignored. False when the directory cannot be
// entered or the shell cannot be started.
bool RunNewMailHook(const std::string& directory);

}  // namespace qv
