// The packet frame on plain buffers: header layout, the frame parser's refusals and bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "link/packet_frame.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::Frame;
using test::FrameSpec;

// The buffer's own size goes along as the limit, so a shortened vector stands for a frame of which
// no more has arrived.
ResultCode Parse(const Bytes& bytes, PacketRecord& record, std::size_t& consumed) {
    return ParsePacketFrame(bytes.data(), bytes.size(), record, consumed);
}

// The expected bytes are written out by hand, so a builder and a parser that share the same
// mistake cannot agree their way past this test.
TEST(PacketHeader, IsBuiltBigEndianWithItsCrcOverTheFieldsAfterTheTag) {
    PacketRecord record{};
    record.type = PACKET_COMMAND;
    record.sequence = 1;
    record.length = 8;
    PacketHeader header;
    BuildPacketHeader(record, header);
    // The tag HEAD fills bytes 0 to 3, type and blank bytes 4 and 5, the sequence 6 to 9, retry
    // 10, the length 11 to 14 and the CRC 15 to 18. Sequence 1 is therefore 00 00 00 01 and length
    // 8 is 00 00 00 08.
    const Bytes expected = {0x48, 0x45, 0x41, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                            0x00, 0x00, 0x00, 0x00, 0x08, 0xF5, 0x52, 0xFE, 0xE9};
    EXPECT_EQ(Bytes(header.bytes, header.bytes + PACKET_HEADER_SIZE), expected);
}

TEST(PacketHeader, ParsesEveryFieldAndZeroesTheRestOfTheRecord) {
    // The fields hold different values, and the sequence has four different bytes, so a swapped
    // field or a wrong byte order shows.
    const Bytes frame =
        Frame({.type = 3, .blank = 9, .sequence = 0x01020304, .retry = 7, .data = {1, 2, 3, 4, 5}});
    PacketHeader header;
    // The 19 header bytes are copied without the data, so the zero expected in data[0] cannot be
    // confused with the frame's first data byte, 1.
    std::memcpy(header.bytes, frame.data(), PACKET_HEADER_SIZE);
    PacketRecord record;
    // The fill makes a byte that the parser leaves untouched show up as 0xAA instead of passing as
    // a zero.
    std::memset(&record, 0xAA, sizeof record);
    ParsePacketHeader(header, record);
    EXPECT_EQ(record.type, 3);
    EXPECT_EQ(record.blank, 9);
    EXPECT_EQ(record.sequence, 0x01020304u);
    EXPECT_EQ(record.retry, 7);
    EXPECT_EQ(record.length, 5u);
    EXPECT_EQ(record.data[0], 0);
    EXPECT_EQ(record.data[PACKET_DATA_CAPACITY - 1], 0);
}

TEST(PacketFrameParser, ReadsAWholeFrameAndReportsItsSizeOnTheLine) {
    // The 9 travels as four big-endian bytes ahead of the payload, so two payload bytes give
    // length 6 and a frame of 19 + 6 + 4 = 29 bytes.
    const Bytes frame = test::DataFrame(5, 9, {0xAB, 0xCD});
    PacketRecord record;
    std::size_t consumed = 0;
    ASSERT_EQ(Parse(frame, record, consumed), RC_SUCCESS);
    EXPECT_EQ(consumed, frame.size());
    EXPECT_EQ(record.length, 6u);
    EXPECT_EQ(Bytes(record.data, record.data + 6), (Bytes{0, 0, 0, 9, 0xAB, 0xCD}));
}

TEST(PacketFrameParser, FillsABlankDataFrameOutToItsLength) {
    const Bytes frame = test::BlankFrame(1, 7, 1028);
    // A blank frame carries just the first four data bytes: 19 of header, 4 of data and 4 of CRC
    // make 27, though the header announces 1028.
    ASSERT_EQ(frame.size(), 27u);
    PacketRecord record;
    std::size_t consumed = 0;
    ASSERT_EQ(Parse(frame, record, consumed), RC_SUCCESS);
    // What was consumed is counted in bytes on the line, not in record.length. A caller that
    // advanced by the length would jump 1028 bytes and lose the frames behind this one.
    EXPECT_EQ(consumed, 27u);
    EXPECT_EQ(record.length, 1028u);
    EXPECT_EQ(Bytes(record.data, record.data + 4), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(Bytes(record.data + 4, record.data + 1028), test::Repeat(0xFF, 1024));
}

// The expected code may be RC_SUCCESS too: the largest and smallest lengths that still fit stand
// in the same table as the refusals beside them.
struct FrameCase {
    const char* name;
    Bytes bytes;
    ResultCode expected;
};

class PacketFrameRefusal : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PacketFrameRefusal, GivesTheCodeOfTheFirstFault) {
    PacketRecord record{};
    std::size_t consumed = 0;
    EXPECT_EQ(Parse(GetParam().bytes, record, consumed), GetParam().expected);
}

// Takes the frame by value and changes one bit of the copy. The position must lie inside the
// frame, since indexing a vector is not bounds-checked.
Bytes WithByteFlipped(Bytes bytes, std::size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

// The size is meant to be below the frame's own; a larger one would pad the frame with zeros
// instead of cutting it.
Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes Announcing(std::uint8_t type, std::uint8_t blank, std::uint32_t length) {
    // A header that announces length, followed by that many bytes (up to a few KiB) and a
    // matching CRC, so that only the bound can refuse it.
    constexpr std::uint32_t MOST_BYTES_SENT = 4096;
    // The blank byte changes the layout of data frames alone; with another type the frame carries
    // its full data.
    const bool blankData = type == PACKET_DATA && blank != 0;
    // A blank frame sends four bytes whatever it announces, and 0xFFFFFFFF is cut to 4096 so that
    // the test never builds a 4 GiB buffer.
    const std::uint32_t sent = blankData ? 4 : std::min(length, MOST_BYTES_SENT);
    return Frame(
        {.type = type, .blank = blank, .data = test::Pattern(sent), .lengthField = length});
}

// A status frame has 19 + 5 + 4 = 28 bytes. Cutting it to 18 leaves the header one byte short, and
// 26 leaves the data CRC two short; byte 9 is the sequence's last, byte 16 lies in the header CRC
// and byte 20 in the data. The bounds come in pairs: 2044 passes and 2045 fails for ordinary data,
// while blank data pass from 4 to 2048.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketFrameRefusal,
    ::testing::Values(
        FrameCase{"no_tag", test::ToBytes("HEAX"), RC_NO_PACKET},
        FrameCase{"header_short", Truncated(test::StatusFrame(1, 0, 0), 18),
                  RC_RECEIVE_PACKET_HEAD},
        FrameCase{"header_crc", WithByteFlipped(test::StatusFrame(1, 0, 0), 16),
                  RC_PACKET_HEAD_CRC},
        FrameCase{"field_under_crc", WithByteFlipped(test::StatusFrame(1, 0, 0), 9),
                  RC_PACKET_HEAD_CRC},
        FrameCase{"data_short", Truncated(test::StatusFrame(1, 0, 0), 26), RC_RECEIVE_PACKET_DATA},
        FrameCase{"data_crc", WithByteFlipped(test::StatusFrame(1, 0, 0), 20), RC_PACKET_DATA_CRC},
        FrameCase{"ordinary_over_2044", Announcing(PACKET_DATA, 0, 2045), RC_RECEIVE_PACKET_DATA},
        FrameCase{"blank_under_4", Announcing(PACKET_DATA, 1, 3), RC_RECEIVE_PACKET_DATA},
        FrameCase{"blank_over_2048", Announcing(PACKET_DATA, 1, 2049), RC_RECEIVE_PACKET_DATA},
        FrameCase{"huge_length", Announcing(PACKET_COMMAND, 0, 0xFFFFFFFF), RC_RECEIVE_PACKET_DATA},
        FrameCase{"ordinary_2044_fits", Announcing(PACKET_DATA, 0, 2044), RC_SUCCESS},
        FrameCase{"blank_2048_fits", Announcing(PACKET_DATA, 1, 2048), RC_SUCCESS},
        FrameCase{"blank_4_fits", Announcing(PACKET_DATA, 1, 4), RC_SUCCESS},
        FrameCase{"status_with_blank_is_ordinary", Announcing(PACKET_STATUS, 1, 5), RC_SUCCESS}),
    test::CaseName());

}  // namespace
}  // namespace stb
