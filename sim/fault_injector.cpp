// Parsing of the --faults text and the seeded fault decisions.
#include "sim/fault_injector.h"

#include <cstdlib>
#include <sstream>

namespace stb::sim {
namespace {

// Reads the fault list into FaultSettings and applies those settings to the bytes of a simulated
// line. ParseFaultSettings checks one item at a time, and FaultInjector then draws from one random
// stream for sent bytes and another for received ones. Each draw advances its stream, so the order
// of the checks is part of what a seed reproduces: moving, adding or removing one changes the
// later faults. Neither Apply method looks at inHandshake; that choice is left to the caller.
constexpr double RANDOM_RANGE = 4294967296.0;  // 2^32: mt19937 draws are 32-bit

bool ParseRate(const std::string& text, double& out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so "0.5x" leaves end short of the
    // terminator and fails. Empty text leaves end on the terminator and needs its own test.
    if (text.empty() || *end != '\0' || value < 0 || value > 1) {
        return false;
    }
    out = value;
    return true;
}

bool ParseUnsigned(const std::string& text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value round, hence the test for a leading '-'.
    if (text.empty() || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFul) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace

const char FAULT_SETTINGS_SYNTAX[] =
    "Comma-separated key=value list; rates are probabilities 0..1:\n"
    "  drop=P         drop a whole reply (frame, acknowledgement, dump block, report)\n"
    "  corrupt=P      flip the bits of one random byte of a reply\n"
    "  delay=P:MS     hold a reply back MS milliseconds before sending it\n"
    "  bytedrop=P     drop single bytes the receiver sends\n"
    "  bytecorrupt=P  flip single bytes the receiver sends\n"
    "  rxdrop=P       lose single bytes the receiver reads\n"
    "  rxcorrupt=P    flip single bytes the receiver reads\n"
    "  handshake=1    apply the faults during the handshake too (default 0)\n"
    "  seed=N         seed of the decisions (default 1)\n"
    "Echoes of command characters see only the byte faults.\n"
    "Example: drop=0.02,corrupt=0.01,delay=0.01:1400,seed=5";

// Looks at the rates alone, because delayMs, inHandshake and seed cause no fault by themselves:
// "delay=0:500,seed=5" gives false.
bool FaultSettings::Any() const {
    return dropReply > 0 || corruptReply > 0 || delayReply > 0 || dropByte > 0 || corruptByte > 0 ||
           dropRxByte > 0 || corruptRxByte > 0;
}

bool ParseFaultSettings(const std::string& text, FaultSettings& settings, std::string& error) {
    // Filled in place of settings, so a bad item leaves the caller's values untouched. Keys not
    // named keep their defaults, and a repeated key takes its last value.
    FaultSettings parsed;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Lets a trailing or doubled comma pass.
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        if (equals == std::string::npos) {
            error = "fault item without '=': " + item;
            return false;
        }
        const std::string key = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        bool ok = true;
        if (key == "drop") {
            ok = ParseRate(value, parsed.dropReply);
        } else if (key == "corrupt") {
            ok = ParseRate(value, parsed.corruptReply);
        } else if (key == "delay") {
            const auto colon = value.find(':');
            // "0.01:1400" splits into rate 0.01 and 1400 ms; a delay without a colon is refused.
            ok = colon != std::string::npos &&
                 ParseRate(value.substr(0, colon), parsed.delayReply) &&
                 ParseUnsigned(value.substr(colon + 1), parsed.delayMs);
        } else if (key == "bytedrop") {
            ok = ParseRate(value, parsed.dropByte);
        } else if (key == "bytecorrupt") {
            ok = ParseRate(value, parsed.corruptByte);
        } else if (key == "rxdrop") {
            ok = ParseRate(value, parsed.dropRxByte);
        } else if (key == "rxcorrupt") {
            ok = ParseRate(value, parsed.corruptRxByte);
        } else if (key == "handshake") {
            ok = value == "0" || value == "1";
            parsed.inHandshake = value == "1";
        } else if (key == "seed") {
            ok = ParseUnsigned(value, parsed.seed);
        } else {
            error = "unknown fault key: " + key;
            return false;
        }
        if (!ok) {
            error = "bad value in fault item: " + item;
            return false;
        }
    }
    settings = parsed;
    return true;
}

// The complement gives the second stream a different seed from the same setting: seed 1 starts the
// received side with 0xFFFFFFFE.
FaultInjector::FaultInjector(const FaultSettings& settings)
    : settings_(settings), sentRandom_(settings.seed), receivedRandom_(~settings.seed) {}

bool FaultInjector::Chance(std::mt19937& random, double p) {
    // A zero rate draws nothing, so a fault that is switched off does not shift the decisions of
    // the others.
    if (p <= 0) {
        return false;
    }
    // The quotient stays below 1, so a rate of 1 hits on every draw. At 0.25, draws below
    // 1073741824 hit.
    return static_cast<double>(random()) / RANDOM_RANGE < p;
}

std::uint8_t FaultInjector::NonZeroMask(std::mt19937& random) {
    // Gives 1 to 255, since XOR with 0 would leave the byte as it was: a draw of 255 becomes 1.
    return static_cast<std::uint8_t>(1 + random() % 255);
}

// Changes bytes in place and reports the reply faults in the result. A delay is only reported, so
// the waiting falls to the caller. Byte faults are not reported, and they can empty the vector
// while dropped stays false.
FaultInjector::ReplyFate FaultInjector::ApplyToSent(std::vector<std::uint8_t>& bytes,
                                                    bool wholeReply) {
    ReplyFate fate;
    if (bytes.empty()) {
        return fate;
    }
    if (wholeReply) {
        if (Chance(sentRandom_, settings_.dropReply)) {
            fate.dropped = true;
            bytes.clear();
            // A dropped reply makes no further draws.
            return fate;
        }
        if (Chance(sentRandom_, settings_.corruptReply)) {
            // The index counts in the reply before the byte faults below. If byte 2 is then lost,
            // a byte corrupted at 6 goes out at 5.
            fate.corruptedAt = static_cast<int>(sentRandom_() % bytes.size());
            bytes[static_cast<std::size_t>(fate.corruptedAt)] ^= NonZeroMask(sentRandom_);
        }
        if (Chance(sentRandom_, settings_.delayReply)) {
            fate.delayMs = settings_.delayMs;
        }
    }
    if (settings_.dropByte > 0 || settings_.corruptByte > 0) {
        std::vector<std::uint8_t> kept;
        kept.reserve(bytes.size());
        // b is a copy, so a flipped byte reaches the reply only through kept.
        for (std::uint8_t b : bytes) {
            if (Chance(sentRandom_, settings_.dropByte)) {
                continue;
            }
            if (Chance(sentRandom_, settings_.corruptByte)) {
                b ^= NonZeroMask(sentRandom_);
            }
            kept.push_back(b);
        }
        bytes.swap(kept);
    }
    return fate;
}

// Loss is decided first, and a lost byte draws nothing for corruption and keeps its value.
bool FaultInjector::ApplyToReceived(std::uint8_t& byte) {
    if (Chance(receivedRandom_, settings_.dropRxByte)) {
        return false;
    }
    if (Chance(receivedRandom_, settings_.corruptRxByte)) {
        byte ^= NonZeroMask(receivedRandom_);
    }
    return true;
}

}  // namespace stb::sim
