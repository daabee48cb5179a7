// The on-disk layout of a firmware image: its two legal sizes, the 128-byte chunk header that
// opens every chunk, and the ids with a special role. Decoding only; checking the chain is
// image_chain.h's job.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/no_crc_mark.h"

namespace stb {

inline constexpr std::uint32_t IMAGE_SIZE_2M = 0x200000;
inline constexpr std::uint32_t IMAGE_SIZE_4M = 0x400000;
// Files longer than this are taken for 4 MiB images, shorter ones for 2 MiB images.
inline constexpr std::uint64_t IMAGE_SIZE_THRESHOLD = 0x300000;

inline constexpr std::uint32_t CHUNK_HEADER_SIZE = 128;
inline constexpr std::uint32_t HEADER_ID_OFFSET = 0;
inline constexpr std::uint32_t HEADER_LENGTH_OFFSET = 4;
inline constexpr std::uint32_t HEADER_NEXT_OFFSET = 8;
inline constexpr std::uint32_t HEADER_CRC_OFFSET = 12;
// The CRC covers `length` bytes from this header offset: the rest of the header and the data.
inline constexpr std::uint32_t CRC_COVER_OFFSET = 16;
inline constexpr std::uint32_t HEADER_NAME_OFFSET = 16;
inline constexpr std::uint32_t HEADER_VERSION_OFFSET = 32;
inline constexpr std::uint32_t HEADER_TIME_OFFSET = 48;
inline constexpr std::uint32_t HEADER_TEXT_SIZE = 16;
// Chunk data is checked in pieces of this size; an image is never loaded whole for checking.
inline constexpr std::size_t CRC_PIECE_SIZE = 1024;

inline constexpr std::uint32_t SN_CHUNK_ID = 0x01FE0100;  // its version text is the SN text
// Chunk ids with a role in the Upgrade Type list.
inline constexpr std::uint16_t NEVER_LISTED_ID_HIGH = 0x05FA;
inline constexpr std::uint32_t SINGLE_ONLY_ID = 0x08F79990;
inline constexpr std::uint16_t SINGLE_CHUNK_ID_HIGH = 0x08F7;
// The hardware text is the first bytes of the SN chunk's version text.
inline constexpr std::size_t HARDWARE_TEXT_SIZE = 6;

using HeaderText = std::array<std::uint8_t, HEADER_TEXT_SIZE>;

// One decoded chunk header; the texts are kept as stored, bytes after the NUL included.
struct ChunkHeader {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint32_t nextOffset = 0;
    std::uint32_t crc = 0;
    HeaderText name{};
    HeaderText version{};
    HeaderText time{};
};

inline std::uint16_t IdHigh(std::uint32_t id) {
    return static_cast<std::uint16_t>(id >> 16);
}

// Decodes the first 64 bytes of a header (the rest carries nothing this system reads).
ChunkHeader DecodeChunkHeader(const std::uint8_t* header);

// The text of a header field: up to its NUL, or all 16 bytes when it holds none.
std::string FieldText(const HeaderText& field);

// The flash size an image of this file length is taken for; the image is legal only when the
// length equals it, so a file of exactly 0x300000 bytes is a 2 MiB image of the wrong length.
std::uint32_t FlashSizeForLength(std::uint64_t fileLength);

}  // namespace stb
