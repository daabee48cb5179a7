// Tries the handshake one try at a time until a receiver no longer answers. A try that hears
// anything, up to a pause after it, means the receiver is there: an echo too late for the
// handshake is still a receiver's.
#include "job/receiver_presence.h"

#include <cstring>

#include "common/clock.h"
#include "common/result_code.h"
#include "protocol/handshake.h"
#include "protocol/stb_commands.h"

namespace stb {

bool SameReport(const StbInfo& a, const StbInfo& b) {
    if (a.flashId != b.flashId || a.chunkCount != b.chunkCount || a.chunkCount > STB_MAX_CHUNKS) {
        return false;
    }
    for (std::uint32_t k = 0; k < a.chunkCount; ++k) {
        const StbChunk& x = a.chunks[k];
        const StbChunk& y = b.chunks[k];
        if (x.id != y.id || x.length != y.length || x.crc != y.crc ||
            std::memcmp(x.name, y.name, sizeof x.name) != 0 ||
            std::memcmp(x.version, y.version, sizeof x.version) != 0 ||
            std::memcmp(x.time, y.time, sizeof x.time) != 0) {
            return false;
        }
    }
    return true;
}

ReceiverLeave AwaitReceiverGone(ReceiverSession& session, const std::string& device,
                                const std::function<bool()>& stopping, const StbInfo* left) {
    SerialPort& port = session.port();
    if (!port.OpenDevice(device, JOB_BAUD_RATE, JOB_PARITY, JOB_STOP_BITS)) {
        return stopping() ? ReceiverLeave::Stopped : ReceiverLeave::Gone;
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
            return ReceiverLeave::Stopped;
        }
        if (port.DeviceLost()) {
            break;
        }
        const bool heard = rc == RC_SUCCESS || port.bytesRead() != readBefore ||
                           port.WaitForInput(HANDSHAKE_PAUSE_MS);
        if (rc == RC_SUCCESS && left != nullptr) {
            session.SetProtocol(version);
            StbInfo found{};
            std::uint32_t version = 0;
            if (StbQueryInfo(session, version, found) == RC_SUCCESS && !SameReport(found, *left)) {
                port.Close();
                return ReceiverLeave::Replaced;
            }
        }
        if (heard) {
            silentTries = 0;
            silentSince = TickCount();
        } else if (++silentTries >= GONE_AFTER_LOST_TRIES &&
                   TicksSince(silentSince) >= GONE_AFTER_SILENT_MS) {
            break;
        }
    }
    port.Close();
    return ReceiverLeave::Gone;
}

}  // namespace stb
