// The command facade: the operations the image rules and the jobs use, each forwarded to the
// packet-protocol or the echo-protocol command set by the generation the session's handshake
// found.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "common/result_code.h"
#include "protocol/burn_progress.h"
#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

// True when the session's commands go to the echo set: after an echo handshake, and while no
// handshake has answered.
bool UsesEchoProtocol(const ReceiverSession& session);

ResultCode StbQueryInfo(ReceiverSession& session, std::uint32_t& version, StbInfo& info);
ResultCode StbSetAddress(ReceiverSession& session, std::uint32_t address);
ResultCode StbMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span);
ResultCode StbDownload(ReceiverSession& session, const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel);
// tally, when given, keeps what the burn's reports said.
ResultCode StbBurn(ReceiverSession& session, std::uint32_t total, const ProgressCallback& progress,
                   BurnTally* tally = nullptr);
// After a burn whose end came before its reports reached the total, and before anything more is
// sent: the echo generation listens for the burn's further reports and end byte until the line
// has been quiet for quietMs (ended tells whether the end byte came); the packet generation's
// queries travel in checked frames, so it does not wait (ended stays clear).
ResultCode StbAwaitBurnEnd(ReceiverSession& session, std::uint32_t total,
                           const ProgressCallback& progress, BurnTally& tally,
                           std::uint32_t quietMs, bool& ended);
// destination holds capacity bytes; length receives the length the receiver announced, which
// lengthCheck (when given) must take before any block is read.
ResultCode StbDump(ReceiverSession& session, std::uint8_t* destination, std::uint32_t capacity,
                   std::int32_t& length, const ProgressCallback& progress,
                   const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                   const DumpLengthCheck& lengthCheck = {});
ResultCode StbReboot(ReceiverSession& session);
// Reboots the receiver and closes the session's port, whatever the reboot gave.
void CloseLink(ReceiverSession& session);

}  // namespace stb
