// Every kind of malformed reply, in both protocols, gets its code and leaves the caller's
// buffers as they were: oversize frames, wrong sequence, foreign type, frames cut short, broken
// CRCs, garbage, a receiver that says nothing, and announced lengths or blocks that would run
// past the destination.
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/echo_commands.h"
#include "protocol/packet_commands.h"
#include "protocol/packet_exchange.h"
#include "tests/protocol/echo_reply_builder.h"
#include "tests/protocol/frame_builder.h"
#include "tests/reliability/host_frames.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::Bytes;
using test::Cat;
using test::DataFrame;
using test::EchoCommand;
using test::PeerIo;
using test::ToBytes;
using test::WithCrc;

// Plays a scripted peer against the query and dump commands and checks the result code and that
// bytes filled with a canary beforehand are unchanged. A test starts the peer first, then runs the
// command on session_, and calls FinishPeer() last. The packet peers answer host frames until none
// comes for QUIET_MS, so a repeated request meets a bad reply again; the echo peers run through a
// fixed script once.
constexpr std::uint32_t SEQ = 1;
constexpr std::uint8_t CANARY = 0x5A;
constexpr std::size_t GUARD = 64;  // bytes behind a destination that must stay as they were
// Has to outlast the pause between two tries of the exchange; otherwise the peer would stop
// answering while the system still repeats its request.
constexpr std::uint32_t QUIET_MS = 2500;

Bytes Cut(const Bytes& bytes, std::size_t keep) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(keep));
}

// Takes a copy, so the shared good frames stay intact. XOR with 0x10 changes exactly one bit, and
// at() throws when the position lies outside the frame.
Bytes WithByteFlipped(Bytes bytes, std::size_t at) {
    bytes.at(at) ^= 0x10;
    return bytes;
}

StbInfo CanaryInfo() {
    StbInfo info;
    std::memset(&info, CANARY, sizeof info);
    return info;
}

// Compares raw bytes, padding included. This works because both sides start from CanaryInfo(),
// whose memset fills the padding too.
bool SameInfo(const StbInfo& a, const StbInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A chunk report the system would accept: flash id 5, intact, one record.
Bytes GoodReport() {
    return Cat({5, 0}, Bytes(128, 0x11));
}

struct ReplyCase {
    const char* name;
    Bytes reply;  // sent for every frame the system sends
    ResultCode expected;
};

class PacketReplyTest : public test::PtyLinkTest, public ::testing::WithParamInterface<ReplyCase> {
  protected:
    void AnswerEveryFrameWith(const Bytes& reply) {
        peer_
            .Do([reply](PeerIo& io, std::string&) {
                Bytes frame;
                while (test::ReadHostFrame(io, frame, QUIET_MS)) {
                    io.Write(reply);
                }
                return true;
            })
            .Start();
    }
};

TEST_P(PacketReplyTest, TheChunkQueryGetsItsCodeAndLeavesTheDescriptionAsItWas) {
    AnswerEveryFrameWith(GetParam().reply);
    StbInfo info = CanaryInfo();
    EXPECT_EQ(PktQueryChunks(session_, info), GetParam().expected);
    EXPECT_TRUE(SameInfo(info, CanaryInfo()));
    FinishPeer(20000);
}

const Bytes GOOD_CHUNK_REPLY = DataFrame(SEQ, 0, GoodReport());
const Bytes SMALL_DATA_REPLY = DataFrame(SEQ, 0, {5, 0, 1, 2, 3, 4});

// The expected code tells how far the reply got. With a 19-byte header, a cut at 9 ends inside it
// and gives the head code, while a cut at 23 leaves four bytes behind it and gives the data code.
// Likewise byte 16 lies in the header and byte 40 in the data, so each flip breaks a different
// CRC. Whole frames with the wrong sequence or type end as not recognized.
INSTANTIATE_TEST_SUITE_P(
    Malformed, PacketReplyTest,
    ::testing::Values(
        ReplyCase{
            "oversize_frame_header_alone",
            Cut(test::Frame({.type = 1, .sequence = SEQ, .data = {}, .lengthField = 2045}), 19),
            RC_RECEIVE_PACKET_DATA},
        ReplyCase{
            "oversize_blank_frame",
            test::Frame(
                {.type = 1, .blank = 1, .sequence = SEQ, .data = Be32(0), .lengthField = 2049}),
            RC_RECEIVE_PACKET_DATA},
        ReplyCase{"blank_frame_shorter_than_its_number",
                  test::Frame(
                      {.type = 1, .blank = 1, .sequence = SEQ, .data = Be32(0), .lengthField = 3}),
                  RC_RECEIVE_PACKET_DATA},
        ReplyCase{"wrong_sequence", DataFrame(SEQ + 1, 0, GoodReport()), RC_PACKET_NOT_RECOGNIZED},
        ReplyCase{"foreign_type_request", test::RequestFrame(SEQ, 0), RC_PACKET_NOT_RECOGNIZED},
        ReplyCase{"foreign_type_command", test::CommandFrame(SEQ, 0, "chunk\r"),
                  RC_PACKET_NOT_RECOGNIZED},
        ReplyCase{"status_without_its_value",
                  test::Frame({.type = 3, .sequence = SEQ, .data = {0}}), RC_PACKET_NOT_RECOGNIZED},
        ReplyCase{"frame_cut_in_its_header", Cut(SMALL_DATA_REPLY, 9), RC_RECEIVE_PACKET_HEAD},
        ReplyCase{"frame_cut_in_its_data", Cut(SMALL_DATA_REPLY, 23), RC_RECEIVE_PACKET_DATA},
        ReplyCase{"header_crc_broken", WithByteFlipped(GOOD_CHUNK_REPLY, 16), RC_PACKET_HEAD_CRC},
        ReplyCase{"data_crc_broken", WithByteFlipped(GOOD_CHUNK_REPLY, 40), RC_PACKET_DATA_CRC},
        ReplyCase{"report_too_short_for_its_two_leading_bytes", DataFrame(SEQ, 0, {5}),
                  RC_PACKET_NOT_RECOGNIZED}),
    test::CaseName());

// --- the dump's destination ---

struct DumpCase {
    const char* name;
    std::vector<Bytes> replies;  // one for each request, the last one repeated
    ResultCode expected;
};

constexpr std::uint32_t DUMP_CAPACITY = 3000;

class PacketDumpBoundTest : public test::PtyLinkTest,
                            public ::testing::WithParamInterface<DumpCase> {};

TEST_P(PacketDumpBoundTest, StopsBeforeWritingPastTheDestination) {
    const std::vector<Bytes> replies = GetParam().replies;
    // The dump command itself is accepted, so the failure has to come from the replies that
    // follow.
    peer_.Expect(test::CommandFrame(SEQ, 0, "dump 0 0\r"))
        .Send(test::StatusFrame(SEQ, STATUS_OK, 0))
        .Do([replies](PeerIo& io, std::string&) {
            Bytes frame;
            for (std::size_t k = 0; test::ReadHostFrame(io, frame, QUIET_MS); ++k) {
                // With three replies, requests 0, 1, 2, 3 get replies 0, 1, 2, 2; a lone reply
                // answers all of them.
                io.Write(replies[std::min(k, replies.size() - 1)]);
            }
            return true;
        })
        .Start();
    // 3064 bytes are allocated but PktDump() is told of 3000, so an overrun lands first in the 64
    // guard bytes and shows there.
    Bytes buffer(DUMP_CAPACITY + GUARD, CANARY);
    std::int32_t length = 0;
    EXPECT_EQ(PktDump(session_, buffer.data(), DUMP_CAPACITY, length, nullptr, nullptr, 0, 0),
              GetParam().expected);
    // Just the guard is compared, since blocks that fit may already have been written in front of
    // it.
    EXPECT_EQ(Bytes(buffer.begin() + DUMP_CAPACITY, buffer.end()), Bytes(GUARD, CANARY));
    FinishPeer(20000);
}

// 3001 is one byte over the capacity, and 0x80000000 is negative as a signed 32-bit length, so a
// check against the upper bound alone would let it through. In the other two cases the announced
// 3000 fits and so does the first block, but the second would end at 4080 for data and at 4096 for
// blank blocks.
INSTANTIATE_TEST_SUITE_P(
    Malformed, PacketDumpBoundTest,
    ::testing::Values(DumpCase{"announced_length_beyond_the_destination",
                               {DataFrame(SEQ, 0, Be32(DUMP_CAPACITY + 1))},
                               RC_DUMP_LENGTH_ERROR},
                      DumpCase{"negative_announced_length",
                               {DataFrame(SEQ, 0, Be32(0x80000000))},
                               RC_DUMP_LENGTH_ERROR},
                      DumpCase{"blocks_that_run_past_the_announced_length",
                               {DataFrame(SEQ, 0, Be32(DUMP_CAPACITY)),
                                DataFrame(SEQ, 1, test::Pattern(2040)),
                                DataFrame(SEQ, 2, test::Pattern(2040))},
                               RC_DUMP_LENGTH_ERROR},
                      DumpCase{"blank_blocks_that_run_past_the_announced_length",
                               {DataFrame(SEQ, 0, Be32(DUMP_CAPACITY)),
                                test::BlankFrame(SEQ, 1, 2048), test::BlankFrame(SEQ, 2, 2048)},
                               RC_DUMP_LENGTH_ERROR}),
    test::CaseName());

// --- echo protocol ---

class EchoReplyTest : public test::PtyLinkTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(EchoReplyTest, TheInfoQueryGetsItsCodeAndLeavesTheDescriptionAsItWas) {
    peer_.Do(EchoCommand("version -r\r")).Send(GetParam().reply).Start();
    StbInfo info = CanaryInfo();
    std::uint32_t revision = 0xABCD;
    EXPECT_EQ(EchoQueryInfo(session_, revision, info), GetParam().expected);
    EXPECT_TRUE(SameInfo(info, CanaryInfo()));
    FinishPeer();
}

// Puts the length in front, high byte first: 2049 becomes 0x08 0x01. It is independent of the
// report's real size, so a case can announce more than it sends.
Bytes EchoReport(std::uint16_t length, const Bytes& report) {
    return Cat({static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)}, report);
}

// The lengths 2049 and 4096 are announced with 64 bytes and none behind them, so the full report
// never arrives. In the CRC case 130 counts the report's 2 + 128 bytes without the CRC.
INSTANTIATE_TEST_SUITE_P(
    Malformed, EchoReplyTest,
    ::testing::Values(ReplyCase{"report_longer_than_its_buffer", EchoReport(2049, Bytes(64, 0)),
                                RC_TARGET_NOT_RECOGNIZED},
                      ReplyCase{"report_shorter_than_two_bytes", EchoReport(1, WithCrc({5})),
                                RC_TARGET_NOT_RECOGNIZED},
                      ReplyCase{"report_crc_broken",
                                EchoReport(130, WithByteFlipped(WithCrc(GoodReport()), 7)),
                                RC_READ_DATA_ERROR},
                      ReplyCase{"marker_then_a_length_longer_than_the_buffer",
                                Cat({0xB7, 0x22}, EchoReport(4096, {})), RC_TARGET_NOT_RECOGNIZED}),
    test::CaseName());

class EchoCommandReplyTest : public test::PtyLinkTest {};

TEST_F(EchoCommandReplyTest, GarbageInsteadOfTheEchoIsASendFailure) {
    // The peer takes one byte of the command, the 'v' of version, and answers '#', so the echo
    // already differs at the first character.
    peer_
        .Do([](PeerIo& io, std::string&) {
            Bytes got;
            io.Read(got, 1, 3000);
            io.Write(ToBytes("#"));
            return true;
        })
        .Start();
    StbInfo info = CanaryInfo();
    std::uint32_t revision = 0;
    EXPECT_EQ(EchoQueryInfo(session_, revision, info), RC_SEND_COMMAND_ERROR);
    EXPECT_TRUE(SameInfo(info, CanaryInfo()));
    FinishPeer();
}

// Expects the same code as a wrong echo, so a caller cannot tell silence from garbage by it.
TEST_F(EchoCommandReplyTest, AReceiverThatSaysNothingIsASendFailure) {
    peer_.Skip(1).Start();
    StbInfo info = CanaryInfo();
    std::uint32_t revision = 0;
    EXPECT_EQ(EchoQueryInfo(session_, revision, info), RC_SEND_COMMAND_ERROR);
    EXPECT_TRUE(SameInfo(info, CanaryInfo()));
    FinishPeer();
}

}  // namespace
}  // namespace stb
