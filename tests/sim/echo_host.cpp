/*
 * Plays the host against a receiver that echoes its commands, and records what goes wrong as gtest
 * failures. A command goes out through the host line with its echo checked. A download then sends
 * one block and waits for 'O' before the next, while a dump asks for a block, checks it and
 * answers it before asking again. Nothing is kept between calls but the borrowed line, so bytes a
 * call leaves unread are met by the next one.
 */
#include "tests/sim/echo_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/crc32.h"

namespace stb::test {
namespace {

// The simulator's thread may wait seconds for its turn on a crowded host; an echo that comes
// is all a command needs.
constexpr std::uint32_t ECHO_WAIT_MS = 5000;

}  // namespace

std::uint32_t EchoHost::Crc(const Bytes& bytes) {
    return Crc32Update(0xFFFFFFFFu, bytes.data(), static_cast<int>(bytes.size()));
}

// A failed echo is recorded but does not end the call, which still waits up to two seconds for the
// answer byte.
std::uint8_t EchoHost::Command(const std::string& text) {
    EXPECT_TRUE(line_.SendEchoed(text, ECHO_WAIT_MS)) << text;
    Bytes answer;
    return line_.Read(answer, 1, 2000) ? answer[0] : 0;
}

void EchoHost::SendBlock(const Bytes& block) {
    Bytes out = block;
    const Bytes crc = Be32(Crc(block));
    out.insert(out.end(), crc.begin(), crc.end());
    line_.Write(out);
}

// ASSERT leaves only this function, so the caller runs on after a failure. 2500 bytes travel as
// blocks of 1024, 1024 and 452.
void EchoHost::Download(const Bytes& data) {
    ASSERT_EQ(Command("transferraw " + std::to_string(data.size()) + "\r"), 'O');
    for (std::size_t at = 0; at < data.size(); at += ECHO_BLOCK) {
        const auto end = std::min<std::size_t>(at + ECHO_BLOCK, data.size());
        SendBlock(
            Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(end)));
        Bytes answer;
        ASSERT_TRUE(line_.Read(answer, 1, 2000));
        ASSERT_EQ(answer[0], 'O');
    }
}

// Nine bytes: the verdict, the number, and a CRC over those first five.
Bytes EchoHost::DumpAnswer(std::uint8_t verdict, std::uint32_t k) {
    Bytes answer{verdict};
    const Bytes number = Be32(k);
    answer.insert(answer.end(), number.begin(), number.end());
    const Bytes crc = Be32(Crc(answer));
    answer.insert(answer.end(), crc.begin(), crc.end());
    return answer;
}

bool EchoHost::ReadDumpBlock(std::uint32_t& k, Bytes& bytes, bool& blank) {
    line_.Write({'H'});
    Bytes head;
    // Twenty bytes are a whole blank block (number, length, eight-byte mark, CRC), or a data
    // block's number, length and first 12 data bytes.
    if (!line_.Read(head, 20, 1000)) {
        return false;
    }
    k = ReadBe32(head.data());
    const std::uint32_t n = ReadBe32(head.data() + 4);
    blank = std::memcmp(head.data() + 8, "BLANKPCK", 8) == 0;
    if (blank) {
        const Bytes mark = ToBytes("BLANKPCK");
        EXPECT_EQ(ReadBe32(head.data() + 16), Crc(mark));
        bytes.assign(n, 0xFF);
        return true;
    }
    Bytes rest;
    // With 12 data bytes already in head, a 1024-byte block has 1012 left and its 4-byte CRC, 1016
    // in all.
    if (!line_.Read(rest, n - 12 + 4, 1000)) {
        return false;
    }
    bytes.assign(head.begin() + 8, head.end());
    bytes.insert(bytes.end(), rest.begin(), rest.end() - 4);
    // The CRC covers the data alone, so checking the number is left to the caller.
    return ReadBe32(rest.data() + rest.size() - 4) == Crc(bytes);
}

Bytes EchoHost::Dump(std::uint32_t start, std::uint32_t size, std::uint32_t& announced) {
    EXPECT_TRUE(
        line_.SendEchoed("dump " + std::to_string(start) + " " + std::to_string(size) + "\r"));
    Bytes out;
    Bytes length;
    if (!line_.Read(length, 4, 1000)) {
        ADD_FAILURE() << "no dump length";
        return out;
    }
    announced = ReadBe32(length.data());
    while (announced < 0x80000000u && out.size() < announced) {
        std::uint32_t k = 0;
        Bytes bytes;
        bool blank = false;
        // Blocks must come in order: with 2048 bytes held, only number 2 is accepted.
        if (!ReadDumpBlock(k, bytes, blank) || k != out.size() / ECHO_BLOCK) {
            ADD_FAILURE() << "dump block " << out.size() / ECHO_BLOCK;
            return out;
        }
        out.insert(out.end(), bytes.begin(), bytes.end());
        line_.Write(DumpAnswer('O', k));
    }
    return out;
}

Bytes EchoHost::Report() {
    EXPECT_TRUE(line_.SendEchoed("version -r\r"));
    Bytes head;
    Bytes report;
    // The big-endian length leaves out the CRC: 02 82 means 642 bytes, so 646 are read.
    if (!line_.Read(head, 4, 1000) || !line_.Read(report, ((head[2] << 8) | head[3]) + 4u, 1000)) {
        ADD_FAILURE() << "no report";
        return report;
    }
    const std::uint32_t crc = ReadBe32(report.data() + report.size() - 4);
    report.resize(report.size() - 4);
    EXPECT_EQ(crc, Crc(report));
    return report;
}

Bytes EchoHost::Burn(std::uint32_t timeoutMs) {
    EXPECT_EQ(Command("burn\r"), 'O');
    Bytes out;
    // The end is an 'F' right after a newline, so an 'F' opening the very first report does not
    // stop the loop. Testing the size first keeps both lookups in range. The time-out starts
    // afresh with each byte.
    while (out.size() < 8 || out[out.size() - 1] != 'F' || out[out.size() - 2] != '\n') {
        if (!line_.Read(out, 1, timeoutMs)) {
            ADD_FAILURE() << "burn never ended";
            break;
        }
    }
    return out;
}

}  // namespace stb::test
