// Runs the handshake with a short limit of lost tries until a receiver no longer answers.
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
    for (;;) {
        // The handshake asks before every try; the first ask comes before any try was lost.
        int asks = 0;
        const std::uint32_t silentSince = TickCount();
        ProtocolGeneration version = ProtocolGeneration::None;
        const ResultCode rc = StbHandshake(session, version, nullptr, [&] {
            const bool gone =
                asks++ >= GONE_AFTER_LOST_TRIES && TicksSince(silentSince) >= GONE_AFTER_SILENT_MS;
            return stopping() || gone ? 1 : 0;
        });
        if (stopping()) {
            port.Close();
            return false;
        }
        if (rc != RC_SUCCESS || port.DeviceLost()) {
            port.Close();
            return true;
        }
    }
}

}  // namespace stb
