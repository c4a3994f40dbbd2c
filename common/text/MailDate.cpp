// Local time stamps in the forms the message files use. Day and month names are English
// whatever the locale.
#include "text/MailDate.h"

#include <array>

#include "text/Format.h"

namespace qv {
namespace {

// Indexed by tm_mon (0 to 11). at() throws std::out_of_range for a tm holding anything else, and
// kDays does the same for tm_wday.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "7 Dec 2026 13:05:09 +0100"
std::string FormatDayMonthYearTime(const std::tm& local) {
    // The day has no leading zero ("7"), while the year is padded to four digits and the time
    // fields to two.
    return Format("%d %s %04d %02d:%02d:%02d %s", local.tm_mday,
                  kMonths.at(static_cast<std::size_t>(local.tm_mon)), local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, FormatZoneOffset(local));
}

}  // namespace

std::tm LocalTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::string FormatZoneOffset(const std::tm& local) {
    // tm_gmtoff is seconds east of UTC. With 3600: hours 1, minutes 0, giving "+0100". With
    // -16200: hours -4, minutes -30, giving -430 and "-0430", because both divisions truncate
    // toward zero and keep the sign.
    const long seconds = local.tm_gmtoff;
    const long hours = seconds / 3600;
    const long minutes = (seconds % 3600) / 60;
    return Format("%+05ld", hours * 100 + minutes);
}

std::string FormatDateField(const std::tm& local) {
    return FormatDayMonthYearTime(local);
}

std::string FormatReceivedDate(const std::tm& local) {
    return std::string(kDays.at(static_cast<std::size_t>(local.tm_wday))) + ", " +
           FormatDayMonthYearTime(local);
}

std::string FormatTimeDigits(const std::tm& local) {
    // tm_mon is 0-based and tm_year counts from 1900. 7 Dec 2026 13:05:09 gives "20261207130509".
    return Format("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace qv
