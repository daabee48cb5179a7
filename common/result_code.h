// The result code space shared by every layer below the jobs: 0 is success, 1..42 are this
// system's own codes, 0x10000 and above are failure values the receiver reports. The texts that
// go with the codes live with the protocol layer (result_messages.h); this header only names them.
//
// By what a failure means:
//   a caller's bug: none; the commands are given only what the job checked, so every failure
//     comes from the line, the receiver or the person.
//   an OS or line failure: RC_CANNOT_CONNECT_PORT (RC_DEVICE_LOST), RC_SEND_*, RC_ECHO_MISMATCH,
//     RC_READ_TIMEOUT, RC_READ_DATA_ERROR, RC_CRC_ERROR, RC_NO_PACKET, RC_RECEIVE_PACKET_*,
//     RC_PACKET_*_CRC, RC_TARGET_NOT_CONNECTED, RC_OVERRUN_RETRY.
//   the receiver's report: RC_TARGET_RETURN_ERROR, RC_TARGET_NOT_RECOGNIZED, RC_BURN_ERROR,
//     RC_PACKET_NOT_RECOGNIZED, RC_COMMAND_EXECUTED, RC_GENERIC_ERROR (a dump announced empty),
//     RC_DUMP_LENGTH_ERROR (a length beyond the buffer), and every value from STB_CODE_BASE on.
// RC_USER_CANCELED is the person's choice. The codes nothing here returns (15..22, 33..39) are
// named only so that every text in the table has its name.
#pragma once

#include <cstdint>

namespace stb {

// Unscoped over a fixed 32-bit type on purpose: a failure value the receiver sends (0x10000 and
// above) is passed on unchanged, named here or not, and every value of the type is a valid code.
enum ResultCode : std::uint32_t {
    RC_SUCCESS = 0,
    RC_GENERIC_ERROR = 1,
    RC_CANNOT_CONNECT_PORT = 2,
    RC_SEND_DATA_ERROR = 3,
    RC_ECHO_MISMATCH = 4,
    RC_SEND_COMMAND_ERROR = 5,
    RC_USER_CANCELED = 6,
    RC_TARGET_NOT_CONNECTED = 7,
    RC_READ_TIMEOUT = 8,
    RC_CRC_ERROR = 9,
    RC_TARGET_RETURN_ERROR = 10,
    RC_TARGET_NOT_RECOGNIZED = 11,
    RC_OVERRUN_RETRY = 12,
    RC_BURN_ERROR = 13,
    RC_DUMP_LENGTH_ERROR = 14,
    RC_LOAD_SDRAM_INI_ERROR = 15,
    RC_CANNOT_OPEN_PORT = 16,
    RC_USER_CANCELED_OPERATION = 17,
    RC_OPEN_FILE_ERROR = 18,
    RC_ALLOCATE_ERROR = 19,
    RC_READ_FILE_ERROR = 20,
    RC_DUMP_ERROR = 21,
    RC_COMTEST_ERROR = 22,
    RC_READ_DATA_ERROR = 23,
    RC_SEND_PACKET_HEAD = 24,
    RC_SEND_PACKET_DATA = 25,
    RC_SEND_PACKET_CRC = 26,
    RC_NO_PACKET = 27,
    RC_RECEIVE_PACKET_HEAD = 28,
    RC_PACKET_HEAD_CRC = 29,
    RC_RECEIVE_PACKET_DATA = 30,
    RC_PACKET_DATA_CRC = 31,
    RC_PACKET_NOT_RECOGNIZED = 32,
    RC_COMMAND_NOT_RECOGNIZED = 33,
    RC_COMPRESSED_TRANSFER_ERROR = 34,
    RC_NOT_ALL_DATA_RECEIVED = 35,
    RC_FILE_NOT_OPEN = 36,
    RC_READ_FILE_DATA_ERROR = 37,
    RC_WRITE_FILE_DATA_ERROR = 38,
    RC_ALLOCATE_MEMORY_ERROR = 39,
    RC_SEND_PACKET_ERROR = 40,
    RC_COMMAND_EXECUTED = 42,

    // A serial device that went away under the open port (a USB adapter pulled): the line itself
    // is gone, whatever was under way, so it reads "Can not connect serial port!".
    RC_DEVICE_LOST = RC_CANNOT_CONNECT_PORT,

    // Failure values of the receiver's own making, passed through unchanged.
    STB_PARAMETER_ERROR = 0x10000,
    STB_ADDRESS_OVERFLOW = 0x10001,
    STB_ADDRESS_NOT_INIT = 0x10002,
    STB_CHUNK_NOT_FOUND = 0x10003,
    STB_NOTHING_TO_BURN = 0x10004,
    STB_NOT_ENOUGH_BUFFER = 0x10005,
    STB_NOT_DUMP_ALL = 0x10006,
};

// The first value that counts as a receiver's own failure code.
inline constexpr ResultCode STB_CODE_BASE = STB_PARAMETER_ERROR;

}  // namespace stb
