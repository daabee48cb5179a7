// The handshake's tries: the echoed "comtest" line, the banner, and the reply that tells the two
// boot-loader generations apart.
#include "protocol/handshake.h"

#include <cstdio>
#include <cstring>

#include "common/clock.h"

namespace stb {
namespace {

constexpr std::size_t REPLY_BUFFER_SIZE = 128;
constexpr int PROGRESS_EVERY_TRIES = 5;

}  // namespace

bool IsComplement(const std::uint8_t* reply, const char* banner) {
    const std::size_t n = std::strlen(banner);
    for (std::size_t k = 0; k < n; ++k) {
        if (reply[k] != static_cast<std::uint8_t>(0xFF - static_cast<std::uint8_t>(banner[k]))) {
            return false;
        }
    }
    return true;
}

ResultCode StbHandshake(ReceiverSession& session, ProtocolGeneration& out,
                        const ProgressCallback& progress, const CancelCheck& cancel) {
    SerialPort& port = session.port();
    constexpr int bannerLength = static_cast<int>(sizeof PROTOCOL_BANNER - 1);
    char command[32];
    const int commandLength = std::snprintf(command, sizeof command, "comtest %d\r", bannerLength);
    const auto* commandBytes = reinterpret_cast<const std::uint8_t*>(command);
    const auto* bannerBytes = reinterpret_cast<const std::uint8_t*>(PROTOCOL_BANNER);

    port.Purge();
    for (int tryNumber = 0; tryNumber < HANDSHAKE_TRIES; ++tryNumber) {
        if (cancel() == 1) {
            return RC_USER_CANCELED;
        }
        if (progress && tryNumber % PROGRESS_EVERY_TRIES == 0) {
            progress(tryNumber);
        }
        SleepMs(HANDSHAKE_PAUSE_MS);
        port.Purge();
        if (WriteEchoed(port, commandBytes, commandLength, HANDSHAKE_ECHO_MS) != RC_SUCCESS) {
            // End the half-sent line so the loader's command parser starts afresh.
            WriteByte(port, '\r');
            continue;
        }
        if (port.Write(bannerBytes, bannerLength) != bannerLength) {
            continue;
        }
        std::uint8_t reply[REPLY_BUFFER_SIZE] = {};
        if (!port.ReadExact(reply, bannerLength, HANDSHAKE_REPLY_MS)) {
            continue;
        }
        reply[bannerLength] = 0;
        // The older loader echoes the banner; the newer one answers with its complement.
        if (std::strcmp(reinterpret_cast<const char*>(reply), PROTOCOL_BANNER) == 0) {
            out = ProtocolGeneration::Echo;
            return RC_SUCCESS;
        }
        if (IsComplement(reply, PROTOCOL_BANNER)) {
            out = ProtocolGeneration::Packet;
            return RC_SUCCESS;
        }
    }
    return RC_TARGET_NOT_CONNECTED;
}

}  // namespace stb
