// The host's side of the echo generation, built from raw bytes on a host line: echoed commands
// answered by one byte, blocks with their CRC both ways, the chunk report and the burn's reports.
#pragma once

#include <cstdint>
#include <string>

#include "tests/sim/host_line.h"

namespace stb::test {

inline constexpr std::uint32_t ECHO_BLOCK = 1024;

class EchoHost {
  public:
    explicit EchoHost(HostLine& line) : line_(line) {}

    // Sends an echoed command and returns its one-byte answer (0 when none came).
    std::uint8_t Command(const std::string& text);
    // A download block followed by its CRC.
    void SendBlock(const Bytes& block);
    // "transferraw" of data, every block acknowledged.
    void Download(const Bytes& data);
    // The host's verdict on dump block k, with its CRC.
    static Bytes DumpAnswer(std::uint8_t verdict, std::uint32_t k);
    // Reads one dump block after "H": its number, length and bytes (blank ones filled).
    bool ReadDumpBlock(std::uint32_t& k, Bytes& bytes, bool& blank);
    // "dump START SIZE" with every block taken at once: the announced length (nothing more is
    // read when it is negative) and the blocks' bytes up to it.
    Bytes Dump(std::uint32_t start, std::uint32_t size, std::uint32_t& announced);
    // The chunk report of "version -r", after its marker and length, checked against its CRC.
    Bytes Report();
    // "burn" and what the receiver sends up to its last "F".
    Bytes Burn(std::uint32_t timeoutMs);

    static std::uint32_t Crc(const Bytes& bytes);

  private:
    HostLine& line_;
};

}  // namespace stb::test
