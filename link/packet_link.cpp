// Sending and receiving packet frames over the serial port, and the builders that stamp every
// frame with the current command's sequence and retry counts.
#include "link/packet_link.h"

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "common/clock.h"
#include "common/crc32.h"

namespace stb {

namespace {

constexpr char LINK_ERROR_FORMAT[] = "\r\n->Error:%s";

// What the log says of a frame that could not be received, by the frame check's result.
const char* ReceiveErrorText(ResultCode rc) {
    switch (rc) {
        case RC_RECEIVE_PACKET_HEAD:
            return "Receive packet head error!";
        case RC_PACKET_HEAD_CRC:
            return "Check packet head CRC error!";
        case RC_PACKET_DATA_CRC:
            return "Check packet data CRC error!";
        default:
            return "Receive packet data error!";
    }
}

}  // namespace

ResultCode PacketLink::Fail(ResultCode code, const char* text) const {
    log_.Line(0, LINK_ERROR_FORMAT, text);
    return code;
}

// Looks for "HEAD" until timeoutMs has passed; true once the tag is complete. The queue is
// looked at before the clock: once the time is up, the bytes already queued are still hunted
// through, since they came in time even when this thread is woken late, as on a loaded host.
bool PacketLink::HuntTag(std::uint32_t timeoutMs) {
    if (timeoutMs == 0) {
        return false;  // a time-out of 0 never reads
    }
    const std::uint32_t start = TickCount();
    int inTime = -1;  // once the time is up: the bytes queued by then, not yet hunted through
    const auto took = [&inTime] { inTime -= inTime > 0 ? 1 : 0; };
    std::uint8_t c = 0;
    for (;;) {
        if (inTime < 0 && TicksSince(start) >= timeoutMs) {
            inTime = port_.BytesWaiting();
        }
        if (c == PACKET_TAG[0]) {
            std::size_t matched = 1;
            while (matched < PACKET_TAG_SIZE) {
                if (!port_.ReadExact(&c, 1, TAG_BYTE_WAIT_MS)) {
                    c = 0;
                    break;
                }
                took();
                if (c != PACKET_TAG[matched]) {
                    break;  // c is examined again: it may start a tag itself
                }
                ++matched;
            }
            if (matched == PACKET_TAG_SIZE) {
                return true;
            }
            if (inTime == 0) {
                return false;
            }
            continue;
        }
        if (inTime == 0) {
            return false;
        }
        if (port_.Read(&c, 1) == 1) {
            took();
            continue;
        }
        if (port_.LineDown() || inTime > 0) {
            return false;  // nothing can come any more, or the time is up
        }
        c = 0;
        // Wake as the next byte lands, not at the next look: a pause between looks would be
        // added to every reply.
        const std::uint32_t elapsed = TicksSince(start);
        if (elapsed < timeoutMs) {
            port_.WaitForInput(timeoutMs - elapsed);
        }
    }
}

ResultCode PacketLink::SendBuilt(PacketRecord& record, std::uint8_t type, std::uint32_t length) {
    record.type = type;
    record.blank = 0;
    record.sequence = sequence_;
    record.retry = retry_;
    record.length = length;
    return SendPacket(record);
}

ResultCode PacketLink::SendPacket(const PacketRecord& record) {
    // Header, data and CRC go in one write: a host that is woken late between two writes would
    // leave a pause inside the frame, which the receiver takes for a broken frame.
    std::uint8_t frame[PACKET_HEADER_SIZE + PACKET_DATA_CAPACITY + PACKET_CRC_SIZE];
    if (record.length > PACKET_DATA_CAPACITY) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    PacketHeader header;
    BuildPacketHeader(record, header);
    const int length = static_cast<int>(record.length);
    std::copy(header.bytes, header.bytes + PACKET_HEADER_SIZE, frame);
    std::copy(record.data, record.data + length, frame + PACKET_HEADER_SIZE);
    StoreBe32(frame + PACKET_HEADER_SIZE + length, Crc32Update(CRC32_START, record.data, length));
    const int size = static_cast<int>(PACKET_HEADER_SIZE + PACKET_CRC_SIZE) + length;
    const int written = port_.Write(frame, size);
    if (written < static_cast<int>(PACKET_HEADER_SIZE)) {
        return Fail(RC_SEND_PACKET_HEAD, "Send Packet Header Error!");
    }
    if (written < static_cast<int>(PACKET_HEADER_SIZE) + length) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    if (written < size) {
        return Fail(RC_SEND_PACKET_CRC, "Send Packet Data CRC Error!");
    }
    return RC_SUCCESS;
}

ResultCode PacketLink::ReceivePacket(PacketRecord& record, std::uint32_t timeoutMs) {
    if (!HuntTag(timeoutMs)) {
        return RC_NO_PACKET;
    }
    // The frame is read in the pieces ParsePacketFrame takes from a buffer, each checked as it
    // comes: the header behind the tag, then the data the header announces.
    const auto failed = [this](ResultCode rc) { return Fail(rc, ReceiveErrorText(rc)); };
    PacketHeader header;
    std::memcpy(header.bytes, PACKET_TAG, PACKET_TAG_SIZE);
    if (!port_.ReadExact(header.bytes + PACKET_TAG_SIZE, PACKET_HEADER_TAIL_SIZE,
                         HEADER_READ_TIMEOUT_MS)) {
        return failed(RC_RECEIVE_PACKET_HEAD);
    }
    if (const ResultCode rc = CheckFrameHeader(header, record); rc != RC_SUCCESS) {
        return failed(rc);
    }
    const std::uint32_t n = WireDataLength(record);
    if (!port_.ReadExact(record.data, static_cast<int>(n + PACKET_CRC_SIZE),
                         n + DATA_READ_SLACK_MS)) {
        return failed(RC_RECEIVE_PACKET_DATA);
    }
    if (const ResultCode rc = FinishFrameData(record); rc != RC_SUCCESS) {
        return failed(rc);
    }
    return RC_SUCCESS;
}

ResultCode PacketLink::SendCommandPacket(const char* text, bool isRetry) {
    const std::size_t size = std::strlen(text);
    if (size > MAX_COMMAND_TEXT_SIZE) {
        return Fail(RC_SEND_PACKET_DATA, "Send Packet Data Error!");
    }
    if (isRetry) {
        ++retry_;
    } else {
        retry_ = 0;
        ++sequence_;
    }
    PacketRecord record{};
    std::memcpy(record.data, text, size);
    return SendBuilt(record, PACKET_COMMAND, static_cast<std::uint32_t>(size));
}

ResultCode PacketLink::SendDataPacket(std::uint32_t number, const std::uint8_t* payload,
                                      std::uint32_t size) {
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

ResultCode PacketLink::SendRequestPacket(std::uint32_t value) {
    PacketRecord record{};
    StoreBe32(record.data, value);
    return SendBuilt(record, PACKET_REQUEST, PACKET_NUMBER_SIZE);
}

ResultCode PacketLink::SendStatusPacket(std::uint8_t status, std::uint32_t value) {
    PacketRecord record{};
    record.data[0] = status;
    StoreBe32(record.data + 1, value);
    return SendBuilt(record, PACKET_STATUS, STATUS_PACKET_LENGTH);
}

}  // namespace stb
