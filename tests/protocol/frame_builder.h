// The far end's side of the packet protocol for tests: frames built from the receiver's point of
// view with a bit-by-bit CRC of its own (independent of the system's table), scripted steps that
// answer the host, and a fixture whose session opens its port on a pseudo-terminal and records
// its diagnostic lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/receiver_session.h"
#include "tests/support/pty_peer.h"

namespace stb::test {

inline std::uint32_t ReferenceCrc(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= std::uint32_t{b} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

inline Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FrameSpec {
    std::uint8_t type = 0;
    std::uint8_t blank = 0;
    std::uint32_t sequence = 0;
    std::uint8_t retry = 0;
    Bytes data{};                   // the bytes that travel
    std::int64_t lengthField = -1;  // the length announced; -1: data.size()
};

// A frame as it travels: tag, header with its CRC, data, data CRC.
inline Bytes Frame(const FrameSpec& spec) {
    const std::uint32_t length = spec.lengthField < 0
                                     ? static_cast<std::uint32_t>(spec.data.size())
                                     : static_cast<std::uint32_t>(spec.lengthField);
    Bytes fields = {spec.type, spec.blank};
    fields = Cat(fields, Be32(spec.sequence));
    fields.push_back(spec.retry);
    fields = Cat(fields, Be32(length));
    Bytes frame = ToBytes("HEAD");
    frame = Cat(frame, fields);
    frame = Cat(frame, Be32(ReferenceCrc(fields)));
    frame = Cat(frame, spec.data);
    return Cat(frame, Be32(ReferenceCrc(spec.data)));
}

inline Bytes CommandFrame(std::uint32_t sequence, std::uint8_t retry, const std::string& text) {
    return Frame({.type = 0, .sequence = sequence, .retry = retry, .data = ToBytes(text)});
}

inline Bytes DataFrame(std::uint32_t sequence, std::uint32_t number, const Bytes& payload,
                       std::uint8_t retry = 0) {
    return Frame(
        {.type = 1, .sequence = sequence, .retry = retry, .data = Cat(Be32(number), payload)});
}

inline Bytes RequestFrame(std::uint32_t sequence, std::uint32_t value, std::uint8_t retry = 0) {
    return Frame({.type = 2, .sequence = sequence, .retry = retry, .data = Be32(value)});
}

inline Bytes StatusFrame(std::uint32_t sequence, std::uint8_t status, std::uint32_t value,
                         std::uint8_t retry = 0) {
    return Frame(
        {.type = 3, .sequence = sequence, .retry = retry, .data = Cat({status}, Be32(value))});
}

// A blank data frame: only the number travels; the length stands for number plus 0xFF bytes.
inline Bytes BlankFrame(std::uint32_t sequence, std::uint32_t number, std::uint32_t length) {
    return Frame(
        {.type = 1, .blank = 1, .sequence = sequence, .data = Be32(number), .lengthField = length});
}

inline Bytes Repeat(std::uint8_t byte, std::size_t count) {
    return Bytes(count, byte);
}

inline Bytes Pattern(std::size_t count, std::uint8_t seed = 0) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    return out;
}

// Every packet test starts from a fresh session (counters at 0), its port open on the pty slave
// and its diagnostic lines recorded.
class PtyLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.port().OpenDevice(pty_.slavePath(), 115200, Parity::Even, 1));
    }

    // Waits for the far end's script and reports its failure, if any.
    void FinishPeer(std::uint32_t timeoutMs = 10000) {
        EXPECT_TRUE(peer_.Finish(timeoutMs)) << peer_.failure();
    }
    std::vector<std::string>& Lines() { return lines_; }

    std::vector<std::string> lines_;
    ReceiverSession session_{[this](int, const std::string& text) { lines_.push_back(text); }};
    PtyPair pty_;
    ScriptedPeer peer_{pty_.master()};
};

}  // namespace stb::test
