// Sending and receiving packet frames over the serial port, and the builders that stamp every
// frame with the current command's sequence and retry counts.
#include "link/packet_link.h"

#include <cstring>

#include "common/big_endian.h"
#include "common/callbacks.h"
#include "common/clock.h"
#include "common/crc32.h"
#include "link/serial_port.h"

namespace stb {

std::uint32_t PacketSequence = 0;
std::uint8_t PacketRetry = 0;

namespace {

constexpr char LINK_ERROR_FORMAT[] = "\r\n->Error:%s";

ResultCode Fail(ResultCode code, const char* text) {
    LogLine(0, LINK_ERROR_FORMAT, text);
    return code;
}

// Looks for "HEAD" until timeoutMs has passed; true once the tag is complete.
bool HuntTag(std::uint32_t timeoutMs) {
    const std::uint32_t start = TickCount();
    std::uint8_t c = 0;
    while (TicksSince(start) < timeoutMs) {
        if (c == PACKET_TAG[0]) {
            std::size_t matched = 1;
            while (matched < PACKET_TAG_SIZE) {
                if (SerialReadExact(&c, 1, TAG_BYTE_WAIT_MS) != 0) {
                    c = 0;
                    break;
                }
                if (c != PACKET_TAG[matched]) {
                    break;  // c is examined again: it may start a tag itself
                }
                ++matched;
            }
            if (matched == PACKET_TAG_SIZE) {
                return true;
            }
            continue;
        }
        if (SerialRead(&c, 1) != 1) {
            if (SerialLineDown()) {
                return false;  // nothing can come any more: do not sit out the time-out
            }
            c = 0;
            // Wake as the next byte lands, not at the next look: a pause between looks would
            // be added to every reply.
            const std::uint32_t elapsed = TicksSince(start);
            if (elapsed < timeoutMs) {
                SerialWaitForInput(timeoutMs - elapsed);
            }
        }
    }
    return false;
}

ResultCode SendBuilt(PacketRecord& record, std::uint8_t type, std::uint32_t length) {
    record.type = type;
    record.blank = 0;
    record.sequence = PacketSequence;
    record.retry = PacketRetry;
    record.length = length;
    return SendPacket(record);
}

}  // namespace

ResultCode SendPacket(const PacketRecord& record) {
    PacketHeader header;
    BuildPacketHeader(record, header);
    if (SerialWrite(header.bytes, PACKET_HEADER_SIZE) != static_cast<int>(PACKET_HEADER_SIZE)) {
        return Fail(RC_SEND_PACKET_HEAD, "Send Packet Header Error!");
    }
    const int length = static_cast<int>(record.length);
    if (length > 0 && SerialWrite(record.data, length) != length) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    std::uint8_t crc[PACKET_CRC_SIZE];
    StoreBe32(crc, Crc32Update(CRC32_START, record.data, length));
    if (SerialWrite(crc, PACKET_CRC_SIZE) != static_cast<int>(PACKET_CRC_SIZE)) {
        return Fail(RC_SEND_PACKET_CRC, "Send Packet Data CRC Error!");
    }
    return RC_SUCCESS;
}

ResultCode ReceivePacket(PacketRecord& record, std::uint32_t timeoutMs) {
    if (!HuntTag(timeoutMs)) {
        return RC_NO_PACKET;
    }
    PacketHeader header;
    std::memcpy(header.bytes, PACKET_TAG, PACKET_TAG_SIZE);
    std::uint8_t* tail = header.bytes + PACKET_TAG_SIZE;
    if (SerialReadExact(tail, PACKET_HEADER_TAIL_SIZE, HEADER_READ_TIMEOUT_MS) != 0) {
        return Fail(RC_RECEIVE_PACKET_HEAD, "Receive packet head error!");
    }
    if (CheckHeaderCrc(tail) != RC_SUCCESS) {
        return Fail(RC_PACKET_HEAD_CRC, "Check packet head CRC error!");
    }
    ParsePacketHeader(header, record);
    if (CheckFrameLength(record) != RC_SUCCESS) {
        return Fail(RC_RECEIVE_PACKET_DATA, "Receive packet data error!");
    }
    const std::uint32_t n = WireDataLength(record);
    if (SerialReadExact(record.data, static_cast<int>(n + PACKET_CRC_SIZE),
                        n + DATA_READ_SLACK_MS) != 0) {
        return Fail(RC_RECEIVE_PACKET_DATA, "Receive packet data error!");
    }
    if (FinishFrameData(record) != RC_SUCCESS) {
        return Fail(RC_PACKET_DATA_CRC, "Check packet data CRC error!");
    }
    return RC_SUCCESS;
}

ResultCode SendCommandPacket(const char* text, int isRetry) {
    const std::size_t size = std::strlen(text);
    if (size > MAX_COMMAND_TEXT_SIZE) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    if (isRetry == 0) {
        PacketRetry = 0;
        ++PacketSequence;
    } else {
        ++PacketRetry;
    }
    PacketRecord record{};
    std::memcpy(record.data, text, size);
    return SendBuilt(record, PACKET_COMMAND, static_cast<std::uint32_t>(size));
}

ResultCode SendDataPacket(std::uint32_t number, const std::uint8_t* payload, std::uint32_t size) {
    if (size > MAX_DATA_PAYLOAD_SIZE) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    PacketRecord record{};
    StoreBe32(record.data, number);
    if (size > 0) {
        std::memcpy(record.data + PACKET_NUMBER_SIZE, payload, size);
    }
    return SendBuilt(record, PACKET_DATA, size + PACKET_NUMBER_SIZE);
}

ResultCode SendRequestPacket(std::uint32_t value) {
    PacketRecord record{};
    StoreBe32(record.data, value);
    return SendBuilt(record, PACKET_REQUEST, PACKET_NUMBER_SIZE);
}

ResultCode SendStatusPacket(int status, std::uint32_t value) {
    constexpr std::uint32_t STATUS_PACKET_LENGTH = 5;
    PacketRecord record{};
    record.data[0] = static_cast<std::uint8_t>(status & 0xFF);
    StoreBe32(record.data + 1, value);
    return SendBuilt(record, PACKET_STATUS, STATUS_PACKET_LENGTH);
}

}  // namespace stb
