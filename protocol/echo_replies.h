// The binary replies of the echo protocol, checked on plain byte buffers: the "version -r"
// report (length word, optional revision marker, report, CRC) and one dump block (number,
// length, body or blank marker, CRC). The line readers in echo_commands.cpp use the same checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/result_code.h"
#include "protocol/stb_info.h"

namespace stb {

// A first word at or above this is a marker: revision = word - ECHO_REVISION_BASE, and the real
// length follows.
inline constexpr std::uint16_t ECHO_REVISION_MARKER_MIN = 0xB721;
inline constexpr std::uint16_t ECHO_REVISION_BASE = 0xB700;
inline constexpr std::uint32_t ECHO_REPORT_CAPACITY = 2048;
inline constexpr std::uint32_t ECHO_REPORT_MIN_LENGTH = 2;

inline constexpr std::uint32_t ECHO_DUMP_BLOCK_CAPACITY = 1024;
inline constexpr std::uint32_t ECHO_DUMP_BLOCK_HEAD_SIZE = 12;  // read before the rest
inline constexpr std::uint32_t ECHO_DUMP_BLOCK_STRIDE = 1024;   // block k lands at k x 1024
inline constexpr char ECHO_BLANK_MARKER[] = "BLANKPCK";
inline constexpr std::size_t ECHO_BLANK_MARKER_SIZE = 8;
inline constexpr std::uint8_t ECHO_BLANK_FILL_BYTE = 0xFF;  // every byte of a blank block
inline constexpr std::size_t ECHO_DUMP_ANSWER_SIZE = 9;     // answer byte, number, CRC

inline bool IsRevisionMarker(std::uint16_t word) {
    return word >= ECHO_REVISION_MARKER_MIN;
}

// RC_SUCCESS when a report of this length fits the report buffer and holds the two leading
// bytes, else RC_TARGET_NOT_RECOGNIZED.
ResultCode CheckEchoReportLength(std::uint32_t length);

// RC_SUCCESS when the block fits the block buffer, is long enough for its head, and ends within a
// destination of capacity bytes; else RC_DUMP_LENGTH_ERROR.
ResultCode CheckEchoDumpBlock(std::uint32_t number, std::uint32_t length, std::uint32_t capacity);

// True when the 12 head bytes announce a blank block with an intact marker CRC.
bool IsBlankBlockHead(const std::uint8_t* head);
// True when the head starts with the blank marker, whether or not its CRC holds.
bool HasBlankMarker(const std::uint8_t* head);

// The answer to a dump block: the answer byte, the block number and their CRC.
void BuildEchoDumpAnswer(std::uint8_t answer, std::uint32_t number,
                         std::uint8_t (&out)[ECHO_DUMP_ANSWER_SIZE]);

// Parses a whole "version -r" reply held in bytes: RC_SUCCESS, RC_READ_TIMEOUT when it is short,
// RC_TARGET_NOT_RECOGNIZED for a length out of bounds, RC_READ_DATA_ERROR for a CRC mismatch, or
// ParseStbInfo's refusal.
ResultCode ParseEchoInfoReply(const std::uint8_t* bytes, std::size_t size, std::uint32_t& revision,
                              StbInfo& info);

struct EchoDumpBlock {
    std::uint32_t number;
    std::uint32_t length;
    bool good;  // CRC held; bad blocks are answered "E" and asked for again
    std::uint8_t bytes[ECHO_DUMP_BLOCK_CAPACITY];
};

// Parses one dump block held in bytes (number, length, then body and CRC or blank head) for a
// destination of capacity bytes: RC_SUCCESS with block filled (good or bad), RC_READ_TIMEOUT when
// it is short, RC_DUMP_LENGTH_ERROR when its length or place is out of bounds.
ResultCode ParseEchoDumpBlock(const std::uint8_t* bytes, std::size_t size, std::uint32_t capacity,
                              EchoDumpBlock& block);

}  // namespace stb
