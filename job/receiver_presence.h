// Whether the receiver a bay has just handled is still on its line. A failed receiver stays in
// its boot loader and would answer the next handshake at once, so a bay waits for it to be taken
// away (or switched off) before it waits for the next one; a rebooted receiver, running its
// firmware, is gone at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/receiver_session.h"
#include "protocol/stb_info.h"

namespace stb {

// Handshake tries in a row that hear nothing at all, and for at least this long, that mean the
// receiver has gone. Three such tries take under half a second, which a present receiver's
// stall on a busy PC can span; a person swapping boxes takes longer than the time.
inline constexpr int GONE_AFTER_LOST_TRIES = 3;
inline constexpr std::uint32_t GONE_AFTER_SILENT_MS = 1500;

enum class ReceiverLeave {
    Gone,      // no receiver answers (or the device cannot be opened)
    Replaced,  // another receiver answers: its report is not what the bay's job left
    Stopped,   // stopping() said so first
};

// Blocks until the receiver handled last has gone, or until stopping() is true. left: what the
// job left in it, as it reported after a good burn. A rebooted receiver runs its firmware and
// answers no handshake, so one that answers then is asked its report (harmless, as before a
// dump): holding what was left it is the same box, back in its boot loader, and the wait goes
// on; holding anything else it is the next box, put on at once. Without left any answer is the
// same receiver.
ReceiverLeave AwaitReceiverGone(ReceiverSession& session, const std::string& device,
                                const std::function<bool()>& stopping,
                                const StbInfo* left = nullptr);

// Whether two reports describe the same flash: its id, and every chunk's id, length, CRC and
// texts.
bool SameReport(const StbInfo& a, const StbInfo& b);

}  // namespace stb
