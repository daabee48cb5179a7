// The simulator's trace file: every byte both ways with its time, every command and every fault,
// one line each, so that a benchmark can count the bytes on the line with a few lines of script.
//
// Format (times in milliseconds since the simulator started, three decimals):
//   <ms> RX <hex bytes>   bytes the host wrote, as the receiver read them from the line
//   <ms> TX <hex bytes>   bytes the receiver put on the line (after faults)
//   <ms> CMD <text>       a command the receiver took, without its carriage return
//   <ms> FAULT <text>     a fault the injector applied
//   <ms> NOTE <text>      a change of the receiver's state (handshake, burn, reboot)
// Hex bytes are two upper-case digits separated by single blanks.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace stb::sim {

class SimTrace {
  public:
    SimTrace();
    ~SimTrace();
    SimTrace(const SimTrace&) = delete;
    SimTrace& operator=(const SimTrace&) = delete;

    // An empty path traces nothing; false when the file cannot be created.
    bool Open(const std::string& path);

    void Bytes(const char* direction, const std::uint8_t* bytes, std::size_t count);
    void Line(const char* kind, const std::string& text);

  private:
    double ElapsedMs() const;

    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace stb::sim
