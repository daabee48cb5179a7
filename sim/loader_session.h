// What a boot-loader session of either generation works with, and the two sessions. A session
// begins after a handshake and ends with "reboot" (or when the simulator stops); a new
// handshake inside a session starts it afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/flash_model.h"
#include "sim/sim_line.h"
#include "sim/sim_options.h"

namespace stb::sim {

struct LoaderEnv {
    SimLine& line;
    FlashModel& flash;
    const SimOptions& options;
    std::function<void()> onBurned;  // after each burn has reached the flash
    bool falseBurnEndDue = false;    // the next burn report's 'B' goes out as 'F'
};

enum class SessionEnd { Reboot, Stopped };

SessionEnd ServePacketSession(LoaderEnv& env);
SessionEnd ServeEchoSession(LoaderEnv& env);

// A command line split at blanks, without its carriage return.
std::vector<std::string> CommandWords(const std::string& text);
// A decimal number of 32 bits; nothing when the text is not one.
std::optional<std::uint32_t> ParseU32(const std::string& text);
// A signed decimal number ("transfer %d"); nothing when the text is not one.
std::optional<std::int64_t> ParseSigned(const std::string& text);

// Range of a dump command: size 0 means from start to the end of the flash.
struct DumpRange {
    std::uint32_t start;
    std::uint32_t size;
};
ResultCode CheckDumpRange(const FlashModel& flash, std::uint32_t start, std::uint32_t size,
                          DumpRange& range);

inline constexpr std::uint32_t LOADER_BLOCK_BYTES = 1024;  // download and dump block size
inline constexpr std::uint32_t BURN_REPORT_INTERVAL_MS = 250;

// The length a dump of length bytes announces: its own, or the wrong one the options ask for.
std::uint32_t AnnouncedDumpLength(LoaderEnv& env, std::uint32_t length);

// Milliseconds a burn of count bytes takes at the configured rate.
std::uint32_t BurnDurationMs(const SimOptions& options, std::uint32_t count);

}  // namespace stb::sim
