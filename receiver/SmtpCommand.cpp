// The SMTP receiver's command line splitting and envelope address.
#include "SmtpCommand.h"

#include "accounts/AddressText.h"

namespace qv::hollin {

CommandLine ParseCommand(std::string_view line) {
    CommandLine command;
    const auto verbEnd = line.find(' ');
    // A line without a blank, such as "DATA", sets only the verb; first, second and rest stay
    // empty.
    if (verbEnd == std::string_view::npos) {
        command.verb = line;
        return command;
    }
    command.verb = line.substr(0, verbEnd);
    const std::string_view rest = line.substr(verbEnd + 1);
    command.rest = rest;
    auto split = rest.find(' ');
    // A blank wins over a colon: "AUTH PLAIN abc" splits into PLAIN and abc.
    if (split == std::string_view::npos) split = rest.find(':');
    if (split == std::string_view::npos) {
        command.first = rest;
        return command;
    }
    command.first = rest.substr(0, split);
    command.second = rest.substr(split + 1);
    return command;
}

std::string EnvelopeAddress(const CommandLine& command) {
    const std::string_view rest = command.rest;
    const auto open = rest.find('<');
    if (open == std::string_view::npos) return ExtractAddress(command.second);
    const auto close = rest.find('>', open);
    // For rest "FROM:<a@b> BODY=8BITMIME", open is 5 and close 9, giving "<a@b>"; with no ">" the
    // npos length takes everything from "<" to the end.
    return ExtractAddress(
        rest.substr(open, close == std::string_view::npos ? close : close - open + 1));
}

}  // namespace qv::hollin
