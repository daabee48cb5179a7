// The host's side of the packet generation, built from raw frames on a host line: commands
// answered by a status, numbered download and dump blocks, the chunk report and the burn's
// reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sim/host_line.h"

namespace stb::test {

inline constexpr std::uint32_t PACKET_BLOCK = 1024;

class PacketHost {
  public:
    explicit PacketHost(HostLine& line) : line_(line) {}

    // A command that must be answered by status 0.
    void ExpectAccepted(const std::string& command);
    // "transfer" of data, every block acknowledged by its number.
    void Download(const Bytes& data);
    // Burns and returns the KiB figures of the "B" reports; ends on status 3 or "F".
    std::vector<int> Burn(bool expectStatusEnd);

    struct Dumped {
        std::uint32_t refusal = 0;    // the receiver's code when it refused the command
        std::uint32_t announced = 0;  // the length block 0 announced
        Bytes bytes;                  // blocks 1 on up to that length, blank ones filled with 0xFF
        int blankFrames = 0;
    };
    // "dump START SIZE" and every block it announces.
    Dumped Dump(std::uint32_t start = 0, std::uint32_t size = 0);

    // The chunk report: flash id, damage flag and the records.
    Bytes Report();

  private:
    HostLine& line_;
};

}  // namespace stb::test
