// The UTC clock as ISO 8601 text with milliseconds, the one form in which job records and event
// lines give their times.
#pragma once

#include <chrono>
#include <string>

namespace stb {

// "YYYY-MM-DDTHH:MM:SS.mmmZ"; text of this form sorts as the times do.
std::string FormatUtc(std::chrono::system_clock::time_point time);
std::string UtcNow();

}  // namespace stb
