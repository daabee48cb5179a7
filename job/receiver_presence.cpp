// Tries the handshake one try at a time until a receiver no longer answers. A try that hears
// anything, up to a pause after it, means the receiver is there: an echo too late for the
// handshake is still a receiver's.
#include "job/receiver_presence.h"

#include "common/clock.h"
#include "common/result_code.h"
#include "protocol/handshake.h"

namespace stb {

bool AwaitReceiverGone(ReceiverSession& session, const std::string& device,
                       const std::function<bool()>& stopping) {
    SerialPort& port = session.port();
    if (!port.OpenDevice(device, JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS)) {
        return !stopping();
    }
    int silentTries = 0;
    std::uint32_t silentSince = TickCount();
    for (;;) {
        // The handshake asks before every try: the first ask lets one try go, the second ends it.
        int asks = 0;
        const std::uint64_t readBefore = port.bytesRead();
        ProtocolGeneration version = ProtocolGeneration::None;
        const ResultCode rc = StbHandshake(session, version, nullptr,
                                           [&] { return stopping() || asks++ > 0 ? 1 : 0; });
        if (stopping()) {
            port.Close();
            return false;
        }
        if (port.DeviceLost()) {
            break;
        }
        const bool heard = rc == RC_SUCCESS || port.bytesRead() != readBefore ||
                           port.WaitForInput(HANDSHAKE_PAUSE_MS);
        if (heard) {
            silentTries = 0;
            silentSince = TickCount();
        } else if (++silentTries >= GONE_AFTER_LOST_TRIES &&
                   TicksSince(silentSince) >= GONE_AFTER_SILENT_MS) {
            break;
        }
    }
    port.Close();
    return true;
}

}  // namespace stb
