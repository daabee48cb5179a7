// The flash a simulated receiver leaves the factory with, when no --flash file is given: a chunk
// chain from offset 0 (boot loader, serial-number chunk, three code chunks), erased (0xFF)
// everywhere else.
//
// Layout for a flash of S bytes (offsets of the 128-byte big-endian chunk headers):
//   0x000000       0xE3000010 "bootloader"  version = loader text, no CRC ("NCRC"), next 0x10000
//   0x010000       0x01FE0100 "sn"          version = hardware text, CRC, next 0x10000
//   0x020000       0x02FD0200 "maincode"    CRC, next S/2
//   0x020000+S/2   0x03FC0100 "resource"    CRC, next S/4
//   0x020000+3S/4  0x04FB0100 "userdata"    no CRC, next 0 (last chunk)
// Each chunk carries seeded pseudo-random data over about half its room, so a dump has both
// filled and blank blocks. CRCs are CRC-32/MPEG-2 over `length` bytes from header offset 16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stb::sim {

inline constexpr char FACTORY_LOADER_TEXT[] = "Q5817 BL 1.03";
inline constexpr char FACTORY_HARDWARE_TEXT[] = "7726K1 HW.A";
inline constexpr std::uint32_t FLASH_2_MIB = 0x200000;
inline constexpr std::uint32_t FLASH_4_MIB = 0x400000;

struct FactoryFlashLayout {
    std::uint32_t size = FLASH_2_MIB;                  // FLASH_2_MIB or FLASH_4_MIB
    std::string loaderText = FACTORY_LOADER_TEXT;      // at most 15 characters
    std::string hardwareText = FACTORY_HARDWARE_TEXT;  // at most 15 characters
};

std::vector<std::uint8_t> BuildFactoryFlash(const FactoryFlashLayout& layout);

}  // namespace stb::sim
