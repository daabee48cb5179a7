// An echo dump block's number and length travel outside its CRC. A good body under a damaged
// head must be answered bad and asked for again, never written where the head says: the fault
// soak found a dump that reported success with one block overwritten by a later one.
#include <gtest/gtest.h>

#include "protocol/echo_commands.h"
#include "tests/protocol/echo_reply_builder.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::BlankBlock;
using test::Bytes;
using test::Cat;
using test::DataBlock;
using test::DumpAnswer;
using test::EchoCommand;
using test::ToBytes;
using test::WithCrc;

constexpr std::uint32_t CAPACITY = 8192;
constexpr std::uint32_t BLOCK = 1024;

// One block the receiver sends and the answer the system must give it.
struct Exchange {
    Bytes block;
    Bytes answer;
};

struct HeadCase {
    const char* name;
    std::uint32_t length;  // announced
    std::vector<Exchange> exchanges;
    std::vector<Bytes> expected;  // the destination's blocks in order
};

const Bytes A = test::Pattern(BLOCK, 1);
const Bytes B = test::Pattern(BLOCK, 2);
const Bytes C = test::Pattern(BLOCK, 3);
const Bytes ERASED(BLOCK, 0xFF);

class EchoDumpHeadTest : public test::PtyLinkTest,
                         public ::testing::WithParamInterface<HeadCase> {};

TEST_P(EchoDumpHeadTest, AnswersTheDamagedHeadBadAndEndsWithTheTrueFlash) {
    peer_.Do(EchoCommand("dump 0 0\r")).Send(Be32(GetParam().length));
    for (const Exchange& e : GetParam().exchanges) {
        peer_.Expect(ToBytes("H")).Send(e.block).Expect(e.answer);
    }
    peer_.Start();
    Bytes buffer(CAPACITY, 0xAA);
    std::int32_t length = 0;
    ASSERT_EQ(EchoDump(session_, buffer.data(), CAPACITY, length, nullptr, nullptr, 0, 0),
              RC_SUCCESS);
    FinishPeer();
    Bytes expected;
    for (const Bytes& block : GetParam().expected) {
        expected = Cat(expected, block);
    }
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoDumpHeadTest,
    ::testing::Values(
        HeadCase{"number_of_a_block_already_received",
                 3 * BLOCK,
                 {{DataBlock(0, A), DumpAnswer('O', 0)},
                  {DataBlock(1, B), DumpAnswer('O', 1)},
                  {DataBlock(0, C), DumpAnswer('E', 0)},  // block 2 under a damaged number
                  {DataBlock(2, C), DumpAnswer('O', 2)}},
                 {A, B, C}},
        HeadCase{"number_beyond_the_dump",
                 2 * BLOCK,
                 {{DataBlock(0, A), DumpAnswer('O', 0)},
                  {DataBlock(5, B), DumpAnswer('E', 5)},  // would have ended the dump early
                  {DataBlock(1, B), DumpAnswer('O', 1)}},
                 {A, B}},
        HeadCase{"number_ahead_of_the_next_block",
                 3 * BLOCK,
                 {{DataBlock(2, A), DumpAnswer('E', 2)},
                  {DataBlock(0, A), DumpAnswer('O', 0)},
                  {DataBlock(1, B), DumpAnswer('O', 1)},
                  {DataBlock(2, C), DumpAnswer('O', 2)}},
                 {A, B, C}},
        HeadCase{"length_of_a_blank_block",
                 2 * BLOCK,
                 {{BlankBlock(0, 512), DumpAnswer('E', 0)},
                  {BlankBlock(0, BLOCK), DumpAnswer('O', 0)},
                  {DataBlock(1, B), DumpAnswer('O', 1)}},
                 {ERASED, B}},
        HeadCase{"the_block_before_sent_again_is_taken_once",
                 2 * BLOCK,
                 {{DataBlock(0, A), DumpAnswer('O', 0)},
                  {DataBlock(0, C), DumpAnswer('O', 0)},  // not written: a resend carries A
                  {DataBlock(1, B), DumpAnswer('O', 1)}},
                 {A, B}}),
    test::CaseName());

}  // namespace
}  // namespace stb
