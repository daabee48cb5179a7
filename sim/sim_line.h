// The receiver's end of the serial line: the master side of a pseudo-terminal, with the line's
// timing (11 bits a byte at the paced baud, each direction on its own clock), the seeded faults
// and the trace. The boot-loader logic above it only reads bytes and sends replies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/fault_injector.h"
#include "sim/sim_trace.h"

namespace stb::sim {

class SimLine {
  public:
    using Clock = std::chrono::steady_clock;

    // paceBaud 0 delivers bytes as fast as the pseudo-terminal takes them.
    SimLine(int masterFd, std::uint32_t paceBaud, FaultInjector& faults, SimTrace& trace,
            const std::atomic<bool>& stop);

    // The next byte from the host within timeoutMs; false on time-out or when asked to stop.
    bool Read(std::uint8_t& byte, std::uint32_t timeoutMs);
    // Reads count bytes, each within gapMs of the one before (the first within firstMs).
    bool ReadBlock(std::uint8_t* out, std::size_t count, std::uint32_t firstMs,
                   std::uint32_t gapMs);
    // Puts a byte back to be read next.
    void Unread(std::uint8_t byte);
    // Forgets the input that has arrived but not been read.
    void DiscardInput();

    // Sends one reply (isReply) or the echo of command characters (!isReply).
    void Send(const std::vector<std::uint8_t>& bytes, bool isReply = true);

    // While the handshake phase lasts, faults apply only when the settings ask for it.
    void SetHandshakePhase(bool on) { handshakePhase_ = on; }

    bool stopped() const { return stop_.load(); }
    SimTrace& trace() { return trace_; }

  private:
    bool FaultsActive() const;
    bool FillFromPty(std::uint32_t waitMs);
    void WritePaced(const std::uint8_t* bytes, std::size_t count);
    void WriteAll(const std::uint8_t* bytes, std::size_t count);

    struct Arrival {
        std::uint8_t byte;
        Clock::time_point at;
    };

    int fd_;
    Clock::duration byteTime_{};
    FaultInjector& faults_;
    SimTrace& trace_;
    const std::atomic<bool>& stop_;
    std::deque<Arrival> input_;
    std::vector<std::uint8_t> pushedBack_;
    Clock::time_point rxFreeAt_{};
    Clock::time_point txFreeAt_{};
    bool handshakePhase_ = true;
};

}  // namespace stb::sim
