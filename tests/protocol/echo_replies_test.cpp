// The echo protocol's replies parsed from plain buffers: the "version -r" reply and one dump
// block, with the bounds that keep a hostile receiver inside the buffers.
#include <gtest/gtest.h>

#include "protocol/echo_replies.h"
#include "tests/protocol/echo_reply_builder.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::Bytes;
using test::Cat;
using test::ToBytes;
using test::WithCrc;

TEST(EchoInfoReply, ParsesAMarkedReply) {
    // A marker, a length of 2 and a report without any records: flash id 17 and damage flag 1.
    // This is the shortest report that the parser accepts.
    const Bytes reply = Cat({0xB7, 0x30, 0x00, 0x02}, WithCrc({17, 1}));
    std::uint32_t revision = 0;
    StbInfo info{};
    ASSERT_EQ(ParseEchoInfoReply(reply.data(), reply.size(), revision, info), RC_SUCCESS);
    EXPECT_EQ(revision, 0x30u);
    EXPECT_EQ(info.flashSize, 0x400000u);
    EXPECT_EQ(info.dataDestroyed, 1u);
}

TEST(EchoInfoReply, TakesB720AsALengthNotAMarker) {
    // 0xB720 lies below the first marker value; as a length it is far too long.
    const Bytes reply = {0xB7, 0x20};
    // The buffer ends right after this word, yet the result is not a timeout: the length is
    // refused before the parser looks for the bytes it announces.
    std::uint32_t revision = 0;
    StbInfo info{};
    EXPECT_EQ(ParseEchoInfoReply(reply.data(), reply.size(), revision, info),
              RC_TARGET_NOT_RECOGNIZED);
}

struct InfoCase {
    const char* name;
    Bytes reply;
    ResultCode expected;
};

class EchoInfoReplyRefusal : public ::testing::TestWithParam<InfoCase> {};

TEST_P(EchoInfoReplyRefusal, GivesItsCodeAndLeavesTheRevision) {
    std::uint32_t revision = 77;
    StbInfo info{};
    EXPECT_EQ(ParseEchoInfoReply(GetParam().reply.data(), GetParam().reply.size(), revision, info),
              GetParam().expected);
    // The revision is stored only when the whole reply holds. Even a marker that was read (0xB722)
    // or a reply that fails just at its CRC leaves the 77 in place.
    EXPECT_EQ(revision, 77u);
}

// A buffer that ends too early gives RC_READ_TIMEOUT, as if the missing bytes had not come over
// the line. In crc_missing the two report bytes are there but the four CRC bytes are not; in
// crc_wrong all are there and the comparison fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoInfoReplyRefusal,
    ::testing::Values(InfoCase{"empty", {}, RC_READ_TIMEOUT},
                      InfoCase{"marker_without_length", {0xB7, 0x22}, RC_READ_TIMEOUT},
                      InfoCase{"length_2049", {0x08, 0x01}, RC_TARGET_NOT_RECOGNIZED},
                      InfoCase{"length_1", Cat({0x00, 0x01}, WithCrc({5})),
                               RC_TARGET_NOT_RECOGNIZED},
                      InfoCase{"crc_missing", {0x00, 0x02, 5, 0}, RC_READ_TIMEOUT},
                      InfoCase{"crc_wrong", {0x00, 0x02, 5, 0, 1, 2, 3, 4}, RC_READ_DATA_ERROR}),
    test::CaseName());

TEST(EchoDumpBlockParser, ReadsADataBlockAndChecksItsCrc) {
    const Bytes body = test::Pattern(20);
    Bytes bytes = Cat(Cat(Be32(2), Be32(20)), WithCrc(body));
    EchoDumpBlock block;
    ASSERT_EQ(ParseEchoDumpBlock(bytes.data(), bytes.size(), 4096, block), RC_SUCCESS);
    EXPECT_TRUE(block.good);
    EXPECT_EQ(block.number, 2u);
    EXPECT_EQ(Bytes(block.bytes, block.bytes + 20), body);
    bytes.back() ^= 1;
    // A wrong CRC is not an error code: the parser returns RC_SUCCESS and clears good. Callers
    // must check both, since a bad block can be asked for again while a bad length cannot be
    // accepted.
    ASSERT_EQ(ParseEchoDumpBlock(bytes.data(), bytes.size(), 4096, block), RC_SUCCESS);
    EXPECT_FALSE(block.good);
}

TEST(EchoDumpBlockParser, ExpandsABlankBlock) {
    // The head says 1024, but only the 8 marker bytes and their 4 CRC bytes follow. The parser has
    // to recognize the marker before it waits for 1024 bytes, or this would be a timeout.
    const Bytes bytes = Cat(Cat(Be32(0), Be32(1024)), WithCrc(ToBytes("BLANKPCK")));
    EchoDumpBlock block;
    ASSERT_EQ(ParseEchoDumpBlock(bytes.data(), bytes.size(), 4096, block), RC_SUCCESS);
    EXPECT_TRUE(block.good);
    EXPECT_EQ(Bytes(block.bytes, block.bytes + 1024), test::Repeat(0xFF, 1024));
}

struct BlockCase {
    const char* name;
    std::uint32_t number;
    std::uint32_t length;
    // Bytes placed behind the 8-byte head, which is present in each case; they are all 1, so they
    // never form the blank marker.
    std::size_t bodyBytes;
    ResultCode expected;
};

class EchoDumpBlockBounds : public ::testing::TestWithParam<BlockCase> {};

TEST_P(EchoDumpBlockBounds, RefuseWhatDoesNotFit) {
    const Bytes bytes =
        Cat(Cat(Be32(GetParam().number), Be32(GetParam().length)), Bytes(GetParam().bodyBytes, 1));
    EchoDumpBlock block;
    EXPECT_EQ(ParseEchoDumpBlock(bytes.data(), bytes.size(), 4096, block), GetParam().expected);
}

// With a destination of 4096, block 3 starts at 3072: 1024 bytes end exactly at 4096 and pass the
// bounds, so that case fails only for its missing CRC, while 1025 would end at 4097. The number
// 0xFFFFFFFF times 1024 does not fit in 32 bits and must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoDumpBlockBounds,
    ::testing::Values(BlockCase{"head_missing", 0, 100, 0, RC_READ_TIMEOUT},
                      BlockCase{"length_under_12", 0, 11, 20, RC_DUMP_LENGTH_ERROR},
                      BlockCase{"length_over_1024", 0, 1025, 1100, RC_DUMP_LENGTH_ERROR},
                      BlockCase{"ends_past_destination", 3, 1025, 1100, RC_DUMP_LENGTH_ERROR},
                      BlockCase{"number_overflows", 0xFFFFFFFF, 12, 20, RC_DUMP_LENGTH_ERROR},
                      BlockCase{"last_block_fits", 3, 1024, 1024, RC_READ_TIMEOUT},
                      BlockCase{"crc_missing", 0, 20, 20, RC_READ_TIMEOUT}),
    test::CaseName());

TEST(EchoDumpAnswer, CarriesTheAnswerByteTheNumberAndTheirCrc) {
    std::uint8_t answer[ECHO_DUMP_ANSWER_SIZE];
    BuildEchoDumpAnswer('E', 0x01020304, answer);
    // The number goes out high byte first, and the CRC covers the answer byte as well as the
    // number: 5 + 4 = 9 bytes.
    const Bytes head = {'E', 1, 2, 3, 4};
    EXPECT_EQ(Bytes(answer, answer + 9), WithCrc(head));
}

}  // namespace
}  // namespace stb
