// Splitting of an SMTP command line into verb and arguments, and the address of MAIL and RCPT.
#pragma once

#include <string>
#include <string_view>

namespace qv::hollin {

struct CommandLine {
    std::string verb;
    std::string first;   // AUTH, EHLO, ETRN, HELO, BDAT size
    std::string second;  // MAIL and RCPT address, BDAT "LAST"
    std::string rest;    // everything after the verb's blank
};

// Verb up to the first blank; the rest splits at its first blank or, if none, its first ":".
// "MAIL FROM:<a>" gives MAIL, FROM, <a>; "MAIL FROM: <a>" gives MAIL, FROM:, <a>. Leading
// blanks are not skipped, so " NOOP" has an empty verb.
CommandLine ParseCommand(std::string_view line);

// The address of a MAIL or RCPT line: inside the first "<" and the ">" after it, so that ESMTP
// parameters after the path ("<a@b> BODY=8BITMIME") are not taken for it; without a "<", the
// second argument as ExtractAddress reads it.
std::string EnvelopeAddress(const CommandLine& command);

}  // namespace qv::hollin
