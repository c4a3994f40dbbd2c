// The two sh scripts the setup writes ("sendmail.cmd" runs Sendle on the outgoing directory,
// "newmail.cmd" is the outgoing directory's new-mail hook) and the cron file of scheduled runs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "InstallChoices.h"

namespace qv::setup {

// A word for sh: unchanged when it holds only characters sh takes literally, else in single
// quotes.
std::string ShellWord(std::string_view word);

// "#!/bin/sh", "cd <outgoing>/", "<dir>sendle -mx '*.eml'" or "<dir>sendle <relay> '*.eml'"
// (the pattern goes to Sendle unexpanded).
std::string SendmailScript(const InstallChoices& choices, const std::string& outgoingDir);

// The hook: interpreter line, two comment lines and, when mail goes out at once,
// "<dir>sendmail.cmd".
std::string NewmailScript(const InstallChoices& choices);

// The cron file, always written whole with exactly the runs added now, so that running the
// setup again never leaves two runs of Sendle at the same minute.
class CScheduleFile {
  public:
    explicit CScheduleFile(std::string configDir) : configDir_(std::move(configDir)) {}

    // A run every day at `time` after midnight.
    void AddScheduledRun(std::chrono::milliseconds time, const std::string& command);

    std::string Text() const;

  private:
    std::string configDir_;
    std::vector<std::string> lines_;
};

}  // namespace qv::setup
