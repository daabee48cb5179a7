/*
 * Computes the CRC four bytes at a time from tables that the first use builds. Crc32Of passes a
 * buffer through Crc32Update in pieces, handing the register on, so where data is split does not
 * change the result. Threads share the tables, which are only read once call_once has filled them.
 */
#include "common/crc32.h"

#include <array>
#include <climits>
#include <cstddef>
#include <mutex>

namespace stb {
namespace {

constexpr std::uint32_t CRC32_POLYNOMIAL = 0x04C11DB7u;

// Four tables for slicing-by-4: table[0] is the classic byte table; table[k][i] is the register
// after byte i followed by k zero bytes, so four bytes fold in with one lookup each.
std::array<std::array<std::uint32_t, 256>, 4> g_tables;
std::once_flag g_tablesBuilt;

void FillTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        // For i = 1 the bit reaches the top after seven shifts, and the eighth leaves 0x04C11DB7.
        std::uint32_t reg = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 0x80000000u) ? (reg << 1) ^ CRC32_POLYNOMIAL : (reg << 1);
        }
        g_tables[0][i] = reg;
    }
    // Each table extends the one before by a zero byte, so table 0 must be complete first.
    for (std::size_t k = 1; k < g_tables.size(); ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t prev = g_tables[k - 1][i];
            g_tables[k][i] = (prev << 8) ^ g_tables[0][prev >> 24];
        }
    }
}

}  // namespace

void BuildCrc32Table() {
    std::call_once(g_tablesBuilt, FillTables);
}

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* bytes, int count) {
    if (count <= 0) {
        return crc;
    }
    BuildCrc32Table();
    const auto& t = g_tables;
    std::size_t n = static_cast<std::size_t>(count);
    while (n >= 4) {
        // The first byte has three more behind it, so it goes to the top and is looked up in t[3].
        crc ^= (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
        crc =
            t[3][crc >> 24] ^ t[2][(crc >> 16) & 0xFF] ^ t[1][(crc >> 8) & 0xFF] ^ t[0][crc & 0xFF];
        bytes += 4;
        n -= 4;
    }
    while (n-- > 0) {
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ *bytes++) & 0xFF];
    }
    return crc;
}

std::uint32_t Crc32Of(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = CRC32_START;
    while (count > 0) {
        // Crc32Update counts in int and ignores counts below 1, so longer buffers go in pieces.
        const int piece =
            count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
        crc = Crc32Update(crc, bytes, piece);
        bytes += piece;
        count -= static_cast<std::size_t>(piece);
    }
    return crc;
}

}  // namespace stb
