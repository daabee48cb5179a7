// The host's end for simulator tests: opens the simulator's device as the system would, and
// speaks both protocols from raw bytes built here, independently of the system's link and
// protocol code and of the simulator's own frame code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pty_peer.h"

namespace stb::test {

inline constexpr char BANNER[] = "@ORB PROTOCOL 3.0+";
inline constexpr std::uint8_t T_COMMAND = 0;
inline constexpr std::uint8_t T_DATA = 1;
inline constexpr std::uint8_t T_REQUEST = 2;
inline constexpr std::uint8_t T_STATUS = 3;

struct HostFrame {
    std::uint8_t type = 0;
    std::uint8_t blank = 0;
    std::uint32_t sequence = 0;
    std::uint8_t retry = 0;
    std::uint32_t length = 0;  // as announced
    Bytes data;                // as sent (for a blank frame: the 4-byte number)
    bool dataCrcOk = false;

    std::uint32_t Number() const;  // data bytes 0..3
    std::uint8_t Status() const { return data.at(0); }
    std::uint32_t StatusValue() const;  // data bytes 1..4
};

Bytes FrameBytes(std::uint8_t type, std::uint32_t sequence, std::uint8_t retry, const Bytes& data);
Bytes Be32(std::uint32_t value);
std::uint32_t ReadBe32(const std::uint8_t* p);

class HostLine {
  public:
    explicit HostLine(const std::string& device);
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void Write(const Bytes& bytes) { io_.Write(bytes); }
    // Exactly n bytes within timeoutMs (what came is kept in out either way).
    bool Read(Bytes& out, std::size_t n, std::uint32_t timeoutMs) {
        return io_.Read(out, n, timeoutMs);
    }
    // Whatever arrives within ms.
    Bytes ReadFor(std::uint32_t ms);

    // Each character must come back as its echo within timeoutMs.
    bool SendEchoed(const std::string& text, std::uint32_t timeoutMs = 500);
    // "comtest 18\r" with echo checks, then the banner; the 18 reply bytes (fewer on time-out).
    Bytes Handshake();
    // Handshakes again and again until one is answered or ms have passed; the last reply.
    Bytes HandshakeWithin(std::uint32_t ms);

    // Packet protocol: a command with a fresh sequence number, or any frame.
    void SendCommand(const std::string& text);
    void SendFrame(std::uint8_t type, const Bytes& data);
    bool ReceiveFrame(HostFrame& frame, std::uint32_t timeoutMs = 2000);
    std::uint32_t sequence() const { return sequence_; }
    void SetSequence(std::uint32_t sequence, std::uint8_t retry);

    // A command answered by a status frame; the status byte and value, or false.
    bool Execute(const std::string& text, std::uint8_t& status, std::uint32_t& value);

  private:
    int fd_ = -1;
    PeerIo io_;
    std::uint32_t sequence_ = 0;
    std::uint8_t retry_ = 0;
};

}  // namespace stb::test
