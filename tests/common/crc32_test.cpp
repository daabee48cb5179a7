/*
 * Checks the CRC routine against a known check value, against Boost's and against itself.
 * Crc32Update takes the running CRC and returns the next one, so a buffer may be fed in pieces,
 * beginning from CRC32_START. The reference run fixes the variant: polynomial 0x04C11DB7, start
 * 0xFFFFFFFF, no bit reflection and no final XOR.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <boost/crc.hpp>
#include <random>
#include <vector>

namespace stb {
namespace {

TEST(Crc32, NineDigitsGiveTheCheckValue) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32Update(CRC32_START, digits, 9), 0x0376E6E7u);
}

TEST(Crc32, CountOfZeroOrLessReturnsTheStartValue) {
    const std::uint8_t byte = 0x42;
    // The start is an arbitrary number, so returning CRC32_START instead would fail.
    EXPECT_EQ(Crc32Update(0x12345678u, &byte, 0), 0x12345678u);
    EXPECT_EQ(Crc32Update(0x12345678u, &byte, -5), 0x12345678u);
}

TEST(Crc32, AgreesWithAnIndependentImplementationOnRandomBuffers) {
    std::mt19937 rng(7);
    for (int size : {1, 2, 3, 4, 5, 7, 8, 1023, 1024, 4099}) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(rng());
        }
        boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, false, false> reference;
        reference.process_bytes(data.data(), data.size());
        EXPECT_EQ(Crc32Update(CRC32_START, data.data(), size), reference.checksum()) << size;
    }
}

TEST(Crc32, FeedingInPiecesEqualsOnePass) {
    std::vector<std::uint8_t> data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    std::uint32_t crc = CRC32_START;
    for (std::size_t at = 0; at < data.size(); at += 1024) {
        // The 3000 bytes go in as 1024, 1024 and 952.
        const int piece = static_cast<int>(std::min<std::size_t>(1024, data.size() - at));
        crc = Crc32Update(crc, data.data() + at, piece);
    }
    EXPECT_EQ(crc, Crc32Of(data.data(), data.size()));
}

}  // namespace
}  // namespace stb
