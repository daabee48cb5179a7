// Frame building and header checks of the simulated receiver.
#include "sim/sim_frame.h"

#include "common/big_endian.h"
#include "common/crc32.h"

namespace stb::sim {
namespace {

// Turns header fields and payload into the bytes of one frame, and checks a received header before
// its fields are used. Both builders go through Assemble, which takes the announced length apart
// from the bytes sent. Parsing starts after the tag, so its offsets are four lower than those in
// Assemble.
constexpr std::uint8_t TAG[FRAME_TAG_BYTES] = {'H', 'E', 'A', 'D'};
constexpr std::size_t CRC_COVERED_HEADER_BYTES = 11;  // type .. length

std::vector<std::uint8_t> Assemble(std::uint8_t type, std::uint8_t blank, std::uint32_t sequence,
                                   std::uint8_t retry, std::uint32_t length,
                                   const std::vector<std::uint8_t>& sent) {
    std::vector<std::uint8_t> out(FRAME_HEADER_BYTES + sent.size() + FRAME_CRC_BYTES);
    std::uint8_t* p = out.data();
    std::copy(TAG, TAG + FRAME_TAG_BYTES, p);
    p[4] = type;
    p[5] = blank;
    StoreBe32(p + 6, sequence);
    p[10] = retry;
    StoreBe32(p + 11, length);
    StoreBe32(p + 15, Crc32Of(p + 4, CRC_COVERED_HEADER_BYTES));
    std::copy(sent.begin(), sent.end(), p + FRAME_HEADER_BYTES);
    // Covers only the bytes that travel: in a blank data frame the four number bytes, not the
    // announced fill.
    StoreBe32(p + FRAME_HEADER_BYTES + sent.size(), Crc32Of(sent.data(), sent.size()));
    return out;
}

}  // namespace

std::vector<std::uint8_t> BuildFrame(const SimFrame& frame) {
    return Assemble(frame.type, 0, frame.sequence, frame.retry,
                    static_cast<std::uint32_t>(frame.data.size()), frame.data);
}

std::vector<std::uint8_t> BuildBlankDataFrame(std::uint32_t sequence, std::uint8_t retry,
                                              std::uint32_t number, std::uint32_t blankBytes) {
    std::vector<std::uint8_t> numberBytes(4);
    StoreBe32(numberBytes.data(), number);
    // With blankBytes 1024 the header announces 1028, yet the frame is 19 + 4 + 4 = 27 bytes long.
    return Assemble(FRAME_DATA, 1, sequence, retry, 4 + blankBytes, numberBytes);
}

bool ParseHeaderAfterTag(const std::uint8_t* bytes, SimFrame& frame, std::uint32_t& length) {
    // Checked before anything is stored, so frame and length keep their old values on false.
    if (Crc32Of(bytes, CRC_COVERED_HEADER_BYTES) != LoadBe32(bytes + CRC_COVERED_HEADER_BYTES)) {
        return false;
    }
    frame.type = bytes[0];
    frame.sequence = LoadBe32(bytes + 2);
    frame.retry = bytes[6];
    length = LoadBe32(bytes + 7);
    return true;
}

}  // namespace stb::sim
