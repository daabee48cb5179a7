// Whether the receiver a bay has just handled is still on its line. A failed receiver stays in
// its boot loader and would answer the next handshake at once, so a bay waits for it to be taken
// away (or switched off) before it waits for the next one; a rebooted receiver, running its
// firmware, is gone at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/receiver_session.h"

namespace stb {

// Handshake tries in a row that hear nothing at all, and for at least this long, that mean the
// receiver has gone. Three such tries take under half a second, which a present receiver's
// stall on a busy PC can span; a person swapping boxes takes longer than the time.
inline constexpr int GONE_AFTER_LOST_TRIES = 3;
inline constexpr std::uint32_t GONE_AFTER_SILENT_MS = 1500;

// Blocks until no receiver answers on device (or the device cannot be opened), or until
// stopping() is true. Returns false when it ended because of stopping().
bool AwaitReceiverGone(ReceiverSession& session, const std::string& device,
                       const std::function<bool()>& stopping);

}  // namespace stb
