// The eight commands sent to a receiver that speaks the packet protocol, including the block
// protocols of the download, the burn and the dump that run on top of the packet link.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "common/result_code.h"
#include "protocol/burn_progress.h"
#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

inline constexpr std::uint32_t PKT_VERSION_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t PKT_CHUNK_TIMEOUT_MS = 5000;
inline constexpr std::uint32_t PKT_ADDRESS_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t PKT_MOVE_TIMEOUT_MS = 10000;
inline constexpr std::uint32_t PKT_BURN_TIMEOUT_MS = 2000;
inline constexpr std::uint32_t PKT_DUMP_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t PKT_TRANSFER_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t PKT_REBOOT_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t PKT_BLOCK_REPLY_TIMEOUT_MS = 1500;   // a download block's status
inline constexpr std::uint32_t PKT_DUMP_BLOCK_TIMEOUT_MS = 2000;    // a dump block
inline constexpr std::uint32_t PKT_BURN_REPORT_TIMEOUT_MS = 10000;  // between burn reports

inline constexpr std::uint32_t PKT_DOWNLOAD_BLOCK_SIZE = 1024;
inline constexpr std::int32_t PKT_PROVISIONAL_DUMP_LENGTH = 0x400000;
inline constexpr int PKT_BURN_MISS_LIMIT = 5;
// A download or dump whose receiver has gone quiet or answers nothing of use ends with
// RC_OVERRUN_RETRY after this many passes in a row that moved nothing forward: at their reply
// time-outs about two minutes, so a receiver that still gets blocks through, however slowly, is
// never given up on.
inline constexpr std::uint32_t PKT_TRANSFER_STALL_LIMIT = 80;  // x 1500 ms = 120 s
inline constexpr std::uint32_t PKT_DUMP_STALL_LIMIT = 60;      // x 2000 ms = 120 s
// From this many misses in a row a download or dump writes its warning and dots.
inline constexpr std::uint32_t PKT_MISS_WARNING_COUNT = 3;

// A data reply too short to hold the version word gives version 0.
ResultCode PktQueryVersion(ReceiverSession& session, std::uint32_t& version);
ResultCode PktQueryChunks(ReceiverSession& session, StbInfo& info);
ResultCode PktSetAddress(ReceiverSession& session, std::uint32_t address);
ResultCode PktMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span);
// The download, the burn and the dump end at once with RC_DEVICE_LOST (device_lost.h) when the
// serial device goes away under them.
ResultCode PktTransfer(ReceiverSession& session, const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel);
// tally, when given, keeps what the burn's reports said.
ResultCode PktBurn(ReceiverSession& session, std::int32_t total, const ProgressCallback& progress,
                   BurnTally* tally = nullptr);
// buffer holds capacity bytes; length receives the length the receiver announced. An announced
// length below 0 or above capacity, one that lengthCheck refuses, or a block that would end
// beyond capacity, gives RC_DUMP_LENGTH_ERROR.
ResultCode PktDump(ReceiverSession& session, std::uint8_t* buffer, std::uint32_t capacity,
                   std::int32_t& length, const ProgressCallback& progress,
                   const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                   const DumpLengthCheck& lengthCheck = {});
ResultCode PktReboot(ReceiverSession& session);

}  // namespace stb
