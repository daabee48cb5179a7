// Seeded line faults of the simulated receiver: the parsed --faults settings and the
// injector that decides, reply by reply and byte by byte, what the line loses, garbles or holds
// back. Decisions depend only on the seed and the order of the traffic, never on timing.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace stb::sim {

// Rates are probabilities from 0 to 1. "Reply" faults act on one whole reply (a frame, an
// acknowledgement byte, a dump block); "byte" faults on single bytes the receiver sends;
// "rx" faults on single bytes the receiver reads.
struct FaultSettings {
    double dropReply = 0;     // drop=P
    double corruptReply = 0;  // corrupt=P: one byte of the reply gets flipped bits
    double delayReply = 0;    // delay=P:MS
    std::uint32_t delayMs = 0;
    double dropByte = 0;       // bytedrop=P
    double corruptByte = 0;    // bytecorrupt=P
    double dropRxByte = 0;     // rxdrop=P
    double corruptRxByte = 0;  // rxcorrupt=P
    bool inHandshake = false;  // handshake=1: faults also while the handshake runs
    std::uint32_t seed = 1;    // seed=N

    bool Any() const;
};

// The text shown by --help.
extern const char FAULT_SETTINGS_SYNTAX[];

// Parses "key=value,key=value"; on failure returns false and says why in error.
bool ParseFaultSettings(const std::string& text, FaultSettings& settings, std::string& error);

class FaultInjector {
  public:
    explicit FaultInjector(const FaultSettings& settings);

    const FaultSettings& settings() const { return settings_; }

    struct ReplyFate {
        bool dropped = false;
        int corruptedAt = -1;  // index of the flipped byte, -1 for none
        std::uint32_t delayMs = 0;
    };
    // Applies the reply and byte faults to bytes about to be sent; wholeReply is false for echoes
    // of command characters, which only byte faults touch.
    ReplyFate ApplyToSent(std::vector<std::uint8_t>& bytes, bool wholeReply);
    // Applies the rx faults to one received byte; false when the byte is lost.
    bool ApplyToReceived(std::uint8_t& byte);

  private:
    static bool Chance(std::mt19937& random, double p);
    static std::uint8_t NonZeroMask(std::mt19937& random);

    FaultSettings settings_;
    // One generator per direction, so the faults of one do not shift with the traffic of the
    // other.
    std::mt19937 sentRandom_;
    std::mt19937 receivedRandom_;
};

}  // namespace stb::sim
