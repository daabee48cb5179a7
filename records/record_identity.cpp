// Record UUIDs from the system's random source, and the dates a person types.
#include "records/record_identity.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace stb::records {

std::string NewRecordUuid() {
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

bool ParseUtcDate(const std::string& text, std::string& utc) {
    int y = 0;
    unsigned mo = 0;
    unsigned d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    int used = 0;
    std::string rest = text;
    if (!rest.empty() && (rest.back() == 'Z' || rest.back() == 'z')) {
        rest.pop_back();
    }
    const char* p = rest.c_str();
    if (std::sscanf(p, "%4d-%2u-%2u%n", &y, &mo, &d, &used) != 3 || used != 10) {
        return false;
    }
    p += used;
    if (*p == 'T' || *p == ' ') {
        ++p;
        int timeUsed = 0;
        if (std::sscanf(p, "%2d:%2d%n", &h, &mi, &timeUsed) != 2 || timeUsed != 5) {
            return false;
        }
        p += timeUsed;
        if (*p == ':') {
            ++p;
            if (std::sscanf(p, "%2d%n", &s, &timeUsed) != 1 || timeUsed != 2) {
                return false;
            }
            p += timeUsed;
        }
    }
    using namespace std::chrono;
    const year_month_day date{year{y}, month{mo}, day{d}};
    if (*p != '\0' || y < 1 || !date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 59) {
        return false;
    }
    utc = FormatUtc(sys_days{date} + hours{h} + minutes{mi} + seconds{s});
    return true;
}

}  // namespace stb::records
