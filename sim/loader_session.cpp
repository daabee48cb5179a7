// Helpers both generations' sessions share: command words, numbers, dump ranges and their
// announced length, burn timing.
#include "sim/loader_session.h"

#include <cctype>
#include <sstream>

namespace stb::sim {

// Turns command text into words and numbers and does the range and timing arithmetic of dumps and
// burns. The functions keep no state; a session splits a line into words, parses the numbers, then
// checks them against the flash. Text that is no number comes back as an empty optional, and a bad
// range as a result code.
std::vector<std::string> CommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

std::optional<std::uint32_t> ParseU32(const std::string& text) {
    // Ten digits cannot overflow the 64-bit sum; 4294967296 passes here and is refused by the
    // range check below.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int64_t> ParseSigned(const std::string& text) {
    // "-5" gives -5, while "-" and "--5" give nothing, because the rest must be a plain number.
    if (!text.empty() && text[0] == '-') {
        const auto magnitude = ParseU32(text.substr(1));
        if (!magnitude) {
            return std::nullopt;
        }
        return -static_cast<std::int64_t>(*magnitude);
    }
    const auto value = ParseU32(text);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

ResultCode CheckDumpRange(const FlashModel& flash, std::uint32_t start, std::uint32_t size,
                          DumpRange& range) {
    if (start >= flash.size()) {
        return STB_ADDRESS_OVERFLOW;
    }
    // Comparing size with the room left avoids start + size, which could wrap in 32 bits.
    const std::uint32_t room = flash.size() - start;
    if (size > room) {
        return STB_ADDRESS_OVERFLOW;
    }
    range = {start, size == 0 ? room : size};
    return RC_SUCCESS;
}

std::uint32_t AnnouncedDumpLength(LoaderEnv& env, std::uint32_t length) {
    if (!env.options.announcedDumpLength) {
        return length;
    }
    const std::uint32_t announced = *env.options.announcedDumpLength;
    env.line.trace().Line("FAULT", "dump of " + std::to_string(length) + " bytes announced as " +
                                       std::to_string(announced));
    return announced;
}

std::uint32_t BurnDurationMs(const SimOptions& options, std::uint32_t count) {
    if (options.burnRateKiBps == 0) {
        return 0;
    }
    // 65536 bytes at 64 KiB/s take 65536 * 1000 / 65536 = 1000 ms. The product needs 64 bits, and
    // fractions are dropped.
    return static_cast<std::uint32_t>(std::uint64_t{count} * 1000 /
                                      (std::uint64_t{options.burnRateKiBps} * 1024));
}

}  // namespace stb::sim
