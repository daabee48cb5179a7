// UTC times from the calendar of <chrono>.
#include "common/utc_time.h"

#include <cstdio>

namespace stb {

// FormatUtc splits the time into a calendar day and a time of day, then prints both with leading
// zeros; UtcNow passes it the current clock.
std::string FormatUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(time);
    // Floor rounds towards the past, so one millisecond before 1970 gives 1969-12-31 and
    // 23:59:59.999 rather than a negative time of day.
    const sys_days day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss clock{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02lld.%03lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

std::string UtcNow() {
    return FormatUtc(std::chrono::system_clock::now());
}

}  // namespace stb
