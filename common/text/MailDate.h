// Local time stamps in the forms the message files use: Date values, Received dates, the
// digit runs of file names and Message-IDs.
#pragma once

#include <ctime>
#include <string>

namespace qv {

// Local time of `t` (localtime_r), with the zone offset in tm_gmtoff.
std::tm LocalTime(std::time_t t);

// "%+05d" of hours*100+minutes of the offset from UTC, daylight saving included: "+0100".
std::string FormatZoneOffset(const std::tm& local);

// "7 Dec 2026 13:05:09 +0100" (the Date field of a new message).
std::string FormatDateField(const std::tm& local);

// "Mon, 7 Dec 2026 13:05:09 +0100" (the date of a Received line).
std::string FormatReceivedDate(const std::tm& local);

// "%04d%02d%02d%02d%02d%02d": year, month, day, hour, minute, second.
std::string FormatTimeDigits(const std::tm& local);

}  // namespace qv
