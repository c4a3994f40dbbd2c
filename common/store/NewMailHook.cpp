// The new-mail hook: "newmail.cmd" run through /bin/sh in the directory that got new mail.
#include "store/NewMailHook.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace qv {
namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kHookName = "newmail.cmd";

// The shell does not look in the current directory by itself, so the directory's own hook is
// named with "./"; a hook without the run bit is read by the shell, its content being sh.
// Without a hook of its own the command is left to the PATH search.
std::string HookCommand(const std::string& directory) {
    const std::string local = directory + "/" + kHookName;
    if (::access(local.c_str(), X_OK) == 0) return std::string("./") + kHookName;
    if (::access(local.c_str(), F_OK) == 0) return std::string(kShell) + " ./" + kHookName;
    return kHookName;
}

// Whether the PATH search would find an executable hook. Most directories have no hook at
// all; knowing that saves a shell per message file on the delivery paths.
bool HookOnPath() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::string_view dir = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
        if (dir.empty()) continue;  // the hook's own directory, already looked at
        const std::string candidate = std::string(dir) + "/" + kHookName;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Owns a spawn file-actions object for the lifetime of one spawn.
class CSpawnActions {
  public:
    CSpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~CSpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    CSpawnActions(const CSpawnActions&) = delete;
    CSpawnActions& operator=(const CSpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

bool RunNewMailHook(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

    std::string command = HookCommand(directory);
    // Most directories have no hook: that is the normal case and says nothing.
    if (command == kHookName && !HookOnPath()) return true;

    CSpawnActions actions;
    // The child alone changes directory; the service's threads keep theirs.
    if (::posix_spawn_file_actions_addchdir_np(actions.Get(), directory.c_str()) != 0) {
        return false;
    }
    char shellName[] = "sh";
    char dashC[] = "-c";
    char* const argv[] = {shellName, dashC, command.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, kShell, actions.Get(), nullptr, argv, environ) != 0) return false;

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace qv
