// The command facade: the operations the image rules and the jobs use, each forwarded to the
// packet-protocol or the echo-protocol command set by the generation the handshake found.
#pragma once

#include <cstdint>

#include "common/callbacks.h"
#include "common/result_code.h"
#include "protocol/stb_info.h"

namespace stb {

ResultCode StbQueryInfo(std::uint32_t& version, StbInfo& info);
ResultCode StbSetAddress(std::uint32_t address);
ResultCode StbMove(std::uint32_t chunkId, std::uint32_t span);
ResultCode StbDownload(const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel);
ResultCode StbBurn(std::uint32_t total, const ProgressCallback& progress);
// destination holds capacity bytes; length receives the length the receiver announced.
ResultCode StbDump(std::uint8_t* destination, std::uint32_t capacity, std::int32_t& length,
                   const ProgressCallback& progress, const CancelCheck& cancel,
                   std::uint32_t start, std::uint32_t size);
ResultCode StbReboot();
// Reboots the receiver and closes the port; always 1.
int CloseLink();

}  // namespace stb
