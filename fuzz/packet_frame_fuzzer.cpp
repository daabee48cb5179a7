// Fuzzes the packet frame parser that the line reader shares (header CRC, length bounds, data
// CRC, blank frames), hunting tags through the bytes as the reader does. A frame that parses must
// describe itself exactly; one that fails must leave the record as the failure table says.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/crc32.h"
#include "fuzz/fuzz_check.h"
#include "link/packet_frame.h"

namespace {

using namespace stb;

constexpr std::uint8_t UNTOUCHED = 0xA5;

void CheckParsedFrame(const std::uint8_t* frame, std::size_t size, const PacketRecord& record,
                      std::size_t consumed) {
    const std::uint32_t wire = WireDataLength(record);
    FUZZ_CHECK(consumed == PACKET_HEADER_SIZE + wire + PACKET_CRC_SIZE);
    FUZZ_CHECK(consumed <= size);
    if (IsBlankDataFrame(record)) {
        FUZZ_CHECK(record.length >= MIN_BLANK_FRAME_LENGTH);
        FUZZ_CHECK(record.length <= MAX_BLANK_FRAME_LENGTH);
        for (std::uint32_t i = PACKET_NUMBER_SIZE; i < record.length; ++i) {
            FUZZ_CHECK(record.data[i] == BLANK_FILL_BYTE);
        }
    } else {
        FUZZ_CHECK(record.length <= MAX_RECEIVED_DATA_SIZE);
    }
    FUZZ_CHECK(std::memcmp(record.data, frame + PACKET_HEADER_SIZE,
                           PACKET_NUMBER_SIZE < wire ? PACKET_NUMBER_SIZE : wire) == 0);
    // The header rebuilt from the record is the header that arrived.
    PacketHeader rebuilt;
    BuildPacketHeader(record, rebuilt);
    FUZZ_CHECK(std::memcmp(rebuilt.bytes, frame, PACKET_HEADER_SIZE) == 0);
}

const PacketRecord& UntouchedRecord() {
    static const PacketRecord untouched = [] {
        PacketRecord record;
        std::memset(&record, UNTOUCHED, sizeof record);
        return record;
    }();
    return untouched;
}

bool Untouched(const PacketRecord& record) {
    return std::memcmp(&record, &UntouchedRecord(), sizeof record) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BuildCrc32Table();
    std::size_t at = 0;
    while (at < size) {
        // The hunt drops every byte that cannot start a tag; only the first position is parsed
        // whatever it holds, to try the no-tag answer.
        if (at > 0 && data[at] != PACKET_TAG[0]) {
            ++at;
            continue;
        }
        PacketRecord record = UntouchedRecord();
        std::size_t consumed = 0;
        const ResultCode rc = ParsePacketFrame(data + at, size - at, record, consumed);
        switch (rc) {
            case RC_SUCCESS:
                CheckParsedFrame(data + at, size - at, record, consumed);
                at += consumed;
                continue;
            case RC_NO_PACKET:
            case RC_RECEIVE_PACKET_HEAD:
            case RC_PACKET_HEAD_CRC:
                FUZZ_CHECK(Untouched(record));
                break;
            case RC_RECEIVE_PACKET_DATA:
            case RC_PACKET_DATA_CRC:
                break;
            default:
                FUZZ_CHECK(false && "a code the frame parser does not give");
        }
        ++at;  // the byte is hunted through, as the line reader does
    }
    return 0;
}
