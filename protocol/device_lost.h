// A serial device that went away under the open port (a USB adapter pulled) ends the bulk
// commands at once with one code, instead of their misses running on to the retry bound.
#pragma once

#include "common/result_code.h"
#include "protocol/receiver_session.h"

namespace stb {

// A failure that the vanished device caused is reported as RC_DEVICE_LOST.
inline ResultCode DeviceLostOr(const ReceiverSession& session, ResultCode rc) {
    return rc != RC_SUCCESS && session.DeviceLost() ? RC_DEVICE_LOST : rc;
}

}  // namespace stb
