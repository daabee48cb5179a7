// What makes a record unique and places it in time: a random UUID, the UTC clock as ISO 8601
// text, and the dates a person types to choose records by.
#pragma once

#include <string>

#include "common/utc_time.h"

namespace stb::records {

// A random (version 4) UUID in its usual 36-character form.
std::string NewRecordUuid();

using stb::FormatUtc;
using stb::UtcNow;

// A date, or a date and time, in UTC: "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "...THH:MM:SS", a
// trailing Z allowed. On success utc holds it in FormatUtc's form.
bool ParseUtcDate(const std::string& text, std::string& utc);

}  // namespace stb::records
