// Splitting of POP3 command lines.
#include "CommandLine.h"

namespace qv::pellar {
namespace {

// Cuts text at its first blank: what comes before it, and the rest after it (empty when the
// text has no blank).
std::string_view TakeWord(std::string_view& text) {
    const auto blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

}  // namespace

CommandLine SplitCommandLine(std::string_view line) {
    CommandLine result;
    result.command = TakeWord(line);
    result.first = TakeWord(line);
    result.second = line;
    return result;
}

}  // namespace qv::pellar
