// The facade forwards each operation, arguments unchanged, to the command set of the generation
// the handshake found; it holds no state of its own.
#include "protocol/stb_commands.h"

#include "link/serial_port.h"
#include "protocol/echo_commands.h"
#include "protocol/handshake.h"
#include "protocol/packet_commands.h"

namespace stb {
namespace {

bool UsesEchoProtocol() {
    return StbGetProtocol() < PROTOCOL_PACKET;
}

}  // namespace

ResultCode StbQueryInfo(std::uint32_t& version, StbInfo& info) {
    if (UsesEchoProtocol()) {
        return EchoQueryInfo(version, info);
    }
    if (const ResultCode rc = PktQueryVersion(version); rc != RC_SUCCESS) {
        return rc;
    }
    return PktQueryChunks(info);
}

ResultCode StbSetAddress(std::uint32_t address) {
    return UsesEchoProtocol() ? EchoSetAddress(address) : PktSetAddress(address);
}

ResultCode StbMove(std::uint32_t chunkId, std::uint32_t span) {
    return UsesEchoProtocol() ? EchoMove(chunkId, span) : PktMove(chunkId, span);
}

ResultCode StbDownload(const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel) {
    if (UsesEchoProtocol()) {
        return EchoTransferRaw(data, static_cast<std::int32_t>(length), progress, cancel);
    }
    return PktTransfer(data, length, progress, cancel);
}

ResultCode StbBurn(std::uint32_t total, const ProgressCallback& progress) {
    const auto signedTotal = static_cast<std::int32_t>(total);
    return UsesEchoProtocol() ? EchoBurn(signedTotal, progress) : PktBurn(signedTotal, progress);
}

ResultCode StbDump(std::uint8_t* destination, std::uint32_t capacity, std::int32_t& length,
                   const ProgressCallback& progress, const CancelCheck& cancel, std::uint32_t start,
                   std::uint32_t size) {
    if (UsesEchoProtocol()) {
        return EchoDump(destination, capacity, length, progress, cancel, start, size);
    }
    return PktDump(destination, capacity, length, progress, cancel, start, size);
}

ResultCode StbReboot() {
    return UsesEchoProtocol() ? EchoReboot() : PktReboot();
}

int CloseLink() {
    StbReboot();
    SerialClose();
    return 1;
}

}  // namespace stb
