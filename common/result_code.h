// The result code space shared by every layer below the jobs: 0 is success, 1..42 are this
// system's own codes, 0x10000 and above are failure values the receiver reports. The texts that
// go with the codes live with the protocol layer (result_messages.h); this header only names them.
#pragma once

#include <cstdint>

namespace stb {

using ResultCode = std::uint32_t;

enum : ResultCode {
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
    RC_SEND_PACKET_ERROR = 40,
    RC_COMMAND_EXECUTED = 42,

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
inline constexpr ResultCode STB_CODE_BASE = 0x10000;

}  // namespace stb
