// The seven commands sent to a receiver that speaks the older echo protocol: command lines whose
// characters come back one by one, answered in raw bytes and CRC-protected blocks.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "common/result_code.h"
#include "protocol/burn_progress.h"
#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

inline constexpr std::uint32_t ECHO_COMMAND_PAUSE_MS = 100;  // before every command
inline constexpr std::uint32_t ECHO_CHAR_TIMEOUT_MS = 200;   // per echoed command character
inline constexpr std::uint32_t ECHO_ACK_TIMEOUT_MS = 1000;   // "address", "transferraw", "burn"
inline constexpr std::uint32_t ECHO_MOVE_ACK_TIMEOUT_MS = 10000;
inline constexpr std::uint32_t ECHO_BLOCK_ACK_TIMEOUT_MS = 10000;  // a download block
inline constexpr std::uint32_t ECHO_BURN_BYTE_TIMEOUT_MS = 30000;  // between burn reports
inline constexpr std::uint32_t ECHO_BURN_TAIL_TIMEOUT_MS = 1000;   // after "B" or "E"
inline constexpr std::uint32_t ECHO_REPORT_WORD_TIMEOUT_MS = 1000;
inline constexpr std::uint32_t ECHO_REPORT_MARKED_WORD_TIMEOUT_MS = 100;
inline constexpr std::uint32_t ECHO_REPORT_BODY_TIMEOUT_MS = 5000;
inline constexpr std::uint32_t ECHO_REPORT_CRC_TIMEOUT_MS = 100;
inline constexpr std::uint32_t ECHO_DUMP_FIELD_TIMEOUT_MS = 1000;  // length, number, head, CRC
inline constexpr std::uint32_t ECHO_DUMP_REST_TIMEOUT_MS = 2000;   // rest of a block

inline constexpr int ECHO_DOWNLOAD_BLOCK_SIZE = 1024;
inline constexpr int ECHO_REFUSAL_LIMIT = 5;
// A dump whose receiver sends only bad or repeated blocks ends with RC_OVERRUN_RETRY after this
// many in a row: at the 2000 ms wait for a block's rest about two minutes of them. (A receiver that
// sends nothing ends at once with RC_READ_TIMEOUT; the download has its own bound of five
// refusals.)
inline constexpr std::uint32_t ECHO_DUMP_STALL_LIMIT = 60;

// Bytes of the protocol.
inline constexpr std::uint8_t ECHO_OK = 'O';
inline constexpr std::uint8_t ECHO_BAD = 'E';
inline constexpr std::uint8_t ECHO_BURN_PROGRESS = 'B';
inline constexpr std::uint8_t ECHO_BURN_FINISHED = 'F';
inline constexpr std::uint8_t ECHO_NEXT_BLOCK = 'H';

ResultCode EchoQueryInfo(ReceiverSession& session, std::uint32_t& revision, StbInfo& info);
ResultCode EchoSetAddress(ReceiverSession& session, std::uint32_t address);
ResultCode EchoMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span);
// The download, the burn and the dump end at once with RC_DEVICE_LOST (device_lost.h) when the
// serial device goes away under them.
ResultCode EchoTransferRaw(ReceiverSession& session, const std::uint8_t* data, std::int32_t length,
                           const ProgressCallback& progress, const CancelCheck& cancel);
// tally, when given, keeps what the burn's reports said.
ResultCode EchoBurn(ReceiverSession& session, std::int32_t total, const ProgressCallback& progress,
                    BurnTally* tally = nullptr);
// After a burn whose end came before its reports reached the total: listens, sending nothing,
// for the burn's further reports and its end byte until the receiver keeps quietMs of silence.
// RC_SUCCESS with ended set when the end byte came, with ended clear when the line went quiet;
// the burn's own failures otherwise.
ResultCode EchoAwaitBurnEnd(ReceiverSession& session, std::int32_t total,
                            const ProgressCallback& progress, BurnTally& tally,
                            std::uint32_t quietMs, bool& ended);
// destination holds capacity bytes and is zero-filled first; length receives the announced
// length. A length or block that does not fit, or a length that lengthCheck refuses, gives
// RC_DUMP_LENGTH_ERROR.
ResultCode EchoDump(ReceiverSession& session, std::uint8_t* destination, std::uint32_t capacity,
                    std::int32_t& length, const ProgressCallback& progress,
                    const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                    const DumpLengthCheck& lengthCheck = {});
ResultCode EchoReboot(ReceiverSession& session);

}  // namespace stb
