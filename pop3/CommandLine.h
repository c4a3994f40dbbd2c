// A received POP3 command line split into the command and its two arguments, and the numeric
// reading of an argument.
#pragma once

#include <string>
#include <string_view>

namespace qv::pellar {

struct CommandLine {
    std::string command;  // up to the first blank
    std::string first;    // from there up to the next blank
    std::string second;   // everything after that blank
};

// A line without a blank is all command, with both arguments empty.
CommandLine SplitCommandLine(std::string_view line);

}  // namespace qv::pellar
