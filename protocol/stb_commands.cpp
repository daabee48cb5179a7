// The facade forwards each operation, arguments unchanged, to the command set of the generation
// the session's handshake found; it holds no state of its own.
#include "protocol/stb_commands.h"

#include "protocol/echo_commands.h"
#include "protocol/packet_commands.h"

namespace stb {

// The generation is read afresh on each call, so a SetProtocol takes effect with the next
// operation and does not redirect one already forwarded.
bool UsesEchoProtocol(const ReceiverSession& session) {
    switch (session.protocol()) {
        case ProtocolGeneration::None:
            // A session no handshake has answered keeps to the older loader's plain command
            // lines, which cost at most one unechoed character when nobody listens.
        case ProtocolGeneration::Echo:
            return true;
        case ProtocolGeneration::Packet:
            return false;
    }
    // Reached only by a value outside the three enumerators; it is treated like None.
    return true;
}

// The echo set fetches both results in one call, the packet set in two. On the packet path a
// failed version query leaves info untouched, while a failed chunk query comes after version has
// been set.
ResultCode StbQueryInfo(ReceiverSession& session, std::uint32_t& version, StbInfo& info) {
    if (UsesEchoProtocol(session)) {
        return EchoQueryInfo(session, version, info);
    }
    if (const ResultCode rc = PktQueryVersion(session, version); rc != RC_SUCCESS) {
        return rc;
    }
    return PktQueryChunks(session, info);
}

ResultCode StbSetAddress(ReceiverSession& session, std::uint32_t address) {
    return UsesEchoProtocol(session) ? EchoSetAddress(session, address)
                                     : PktSetAddress(session, address);
}

ResultCode StbMove(ReceiverSession& session, std::uint32_t chunkId, std::uint32_t span) {
    return UsesEchoProtocol(session) ? EchoMove(session, chunkId, span)
                                     : PktMove(session, chunkId, span);
}

ResultCode StbDownload(ReceiverSession& session, const std::uint8_t* data, std::uint32_t length,
                       const ProgressCallback& progress, const CancelCheck& cancel) {
    if (UsesEchoProtocol(session)) {
        // The echo set takes a signed length, so length must stay below 0x80000000; that value
        // would arrive as -2147483648.
        return EchoTransferRaw(session, data, static_cast<std::int32_t>(length), progress, cancel);
    }
    return PktTransfer(session, data, length, progress, cancel);
}

ResultCode StbBurn(ReceiverSession& session, std::uint32_t total, const ProgressCallback& progress,
                   BurnTally* tally) {
    // Both burn commands take a signed total, so the same upper limit holds for either generation.
    const auto signedTotal = static_cast<std::int32_t>(total);
    return UsesEchoProtocol(session) ? EchoBurn(session, signedTotal, progress, tally)
                                     : PktBurn(session, signedTotal, progress, tally);
}

ResultCode StbAwaitBurnEnd(ReceiverSession& session, std::uint32_t total,
                           const ProgressCallback& progress, BurnTally& tally,
                           std::uint32_t quietMs, bool& ended) {
    // Cleared before the generation is looked at, so the caller has a definite value on the packet
    // path too.
    ended = false;
    if (!UsesEchoProtocol(session)) {
        // Success here means only that there was nothing to wait for. Whether the burn's end was
        // seen must be read from ended, not from the result code.
        return RC_SUCCESS;
    }
    return EchoAwaitBurnEnd(session, static_cast<std::int32_t>(total), progress, tally, quietMs,
                            ended);
}

ResultCode StbDump(ReceiverSession& session, std::uint8_t* destination, std::uint32_t capacity,
                   std::int32_t& length, const ProgressCallback& progress,
                   const CancelCheck& cancel, std::uint32_t start, std::uint32_t size,
                   const DumpLengthCheck& lengthCheck) {
    if (UsesEchoProtocol(session)) {
        return EchoDump(session, destination, capacity, length, progress, cancel, start, size,
                        lengthCheck);
    }
    return PktDump(session, destination, capacity, length, progress, cancel, start, size,
                   lengthCheck);
}

ResultCode StbReboot(ReceiverSession& session) {
    return UsesEchoProtocol(session) ? EchoReboot(session) : PktReboot(session);
}

void CloseLink(ReceiverSession& session) {
    // The reboot command travels over the port, so it has to come before Close. Its result is
    // dropped on purpose: the port is closed even when the receiver does not answer.
    StbReboot(session);
    session.port().Close();
}

}  // namespace stb
