// Texts of "sendmail.cmd", "newmail.cmd" and the cron file.
#include "Scripts.h"

#include "SetupTexts.h"

namespace qv::setup {

namespace {

constexpr const char* kOutgoingPattern = "*.eml";

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool IsLiteralForShell(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+:@,=").find(c) != std::string_view::npos;
}

// cron turns an unescaped "%" of a command into a line end.
std::string CronCommand(const std::string& command) {
    std::string escaped;
    for (const char c : command) {
        if (c == '%') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string ShellWord(std::string_view word) {
    bool literal = !word.empty();
    for (const char c : word) literal = literal && IsLiteralForShell(c);
    if (literal) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string SendmailScript(const InstallChoices& choices, const std::string& outgoingDir) {
    const std::string sendle = ShellWord(choices.directory + "sendle");
    const std::string target = choices.viaRelay ? ShellWord(choices.relayHost) : "-mx";
    // The pattern is quoted: Sendle expands it by its own rules (and skips files that an
    // overlapping run holds); a pattern expanded by sh would reach it as the first name only.
    return Lines({kTextLineShell, "cd " + ShellWord(outgoingDir + "/"),
                  sendle + " " + target + " " + ShellWord(kOutgoingPattern)});
}

std::string NewmailScript(const InstallChoices& choices) {
    std::vector<std::string> lines{kTextLineShell, kTextLineHookComment1, kTextLineHookComment2};
    if (!choices.atSpecificTimes) lines.push_back(ShellWord(choices.directory + "sendmail.cmd"));
    return Lines(lines);
}

void CScheduleFile::AddScheduledRun(std::chrono::milliseconds time, const std::string& command) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(time).count();
    lines_.push_back(std::to_string(minutes % 60) + " " + std::to_string(minutes / 60 % 24) +
                     " * * * root " + CronCommand(ShellWord(command)));
}

std::string CScheduleFile::Text() const {
    std::vector<std::string> lines{
        "# Quorvane MailServer: scheduled runs of sendmail.cmd, written anew by setup",
        "MAILCONFIGDIR=" + configDir_};
    lines.insert(lines.end(), lines_.begin(), lines_.end());
    return Lines(lines);
}

}  // namespace qv::setup
