// The five-try packet exchanges against a scripted far end: which replies end them, which cost a
// try, what each try sends, and the exact diagnostic lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/packet_exchange.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::CommandFrame;
using test::StatusFrame;
using Lines_t = std::vector<std::string>;

constexpr std::uint32_t SHORT_TIMEOUT_MS = 150;
const std::string ADDRESS = "address 4096\r";

std::string RetryLine(const std::string& text, const std::string& command) {
    return "\r\n->Error:" + text + "\r\n in execute command:" + command + " Retry.";
}

class PacketExchangeTest : public test::PtyLinkTest {};

TEST_F(PacketExchangeTest, ExecuteEndsAtOnceOnAPendingStatusWithoutALine) {
    peer_.Expect(CommandFrame(1, 0, ADDRESS)).Send(StatusFrame(1, STATUS_PENDING, 0)).Start();
    std::uint8_t status = 0xEE;
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, &status), RC_SUCCESS);
    EXPECT_EQ(status, STATUS_PENDING);
    FinishPeer();
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PacketExchangeTest, ExecuteRetriesALostReplyUnderTheSameNumberAndSaysOk) {
    peer_.Expect(CommandFrame(1, 0, ADDRESS))
        .Expect(CommandFrame(1, 1, ADDRESS), 2000)
        .Send(StatusFrame(1, STATUS_OK, 0))
        .Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Lines(), (Lines_t{RetryLine("No Packet receive!", ADDRESS), "OK"}));
    EXPECT_EQ(session_.counts().misses, 1u);
}

TEST_F(PacketExchangeTest, ExecuteTakesAReceiverCodeAsFinalAfterOneTry) {
    peer_.Expect(CommandFrame(1, 0, ADDRESS))
        .Send(StatusFrame(1, STATUS_ERROR, STB_CHUNK_NOT_FOUND))
        .Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr),
              STB_CHUNK_NOT_FOUND);
    FinishPeer(2000);
    EXPECT_EQ(peer_.Received(), CommandFrame(1, 0, ADDRESS));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PacketExchangeTest, ExecuteReturnsASmallFailureValueAfterFiveTries) {
    for (std::uint8_t retry = 0; retry < 5; ++retry) {
        peer_.Expect(CommandFrame(1, retry, ADDRESS)).Send(StatusFrame(1, STATUS_ERROR, 5, retry));
    }
    peer_.Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr),
              RC_SEND_COMMAND_ERROR);
    FinishPeer();
    EXPECT_EQ(Lines(), (Lines_t{RetryLine("Send command error!", ADDRESS), ".", ".", ".", "."}));
}

TEST_F(PacketExchangeTest, ExecuteNeverTakesFiveRefusalsWithoutAValueAsSuccess) {
    for (std::uint8_t retry = 0; retry < 5; ++retry) {
        peer_.Expect(CommandFrame(1, retry, ADDRESS)).Send(StatusFrame(1, STATUS_ERROR, 0));
    }
    peer_.Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr),
              RC_PACKET_NOT_RECOGNIZED);
    FinishPeer();
    EXPECT_EQ(Lines().front(), RetryLine("Packet not recognize!", ADDRESS));
}

TEST_F(PacketExchangeTest, ExecuteTakesAnUnknownStatusLikeAFailure) {
    for (std::uint8_t retry = 0; retry < 5; ++retry) {
        peer_.Expect(CommandFrame(1, retry, ADDRESS)).Send(StatusFrame(1, 9, 7));
    }
    peer_.Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr),
              RC_TARGET_NOT_CONNECTED);
    FinishPeer();
}

struct ForeignReply {
    const char* name;
    Bytes reply;
};

class ExecuteForeignReply : public PacketExchangeTest,
                            public ::testing::WithParamInterface<ForeignReply> {};

TEST_P(ExecuteForeignReply, CostsATryWithPacketNotRecognized) {
    peer_.Expect(CommandFrame(1, 0, ADDRESS))
        .Send(GetParam().reply)
        .Expect(CommandFrame(1, 1, ADDRESS))
        .Send(StatusFrame(1, STATUS_OK, 0, 1))
        .Start();
    EXPECT_EQ(PktExecute(session_, ADDRESS.c_str(), SHORT_TIMEOUT_MS, nullptr), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Lines(), (Lines_t{RetryLine("Packet not recognize!", ADDRESS), "OK"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteForeignReply,
    ::testing::Values(ForeignReply{"data_packet", test::DataFrame(1, 0, {})},
                      ForeignReply{"other_sequence", StatusFrame(2, STATUS_OK, 0)},
                      ForeignReply{
                          "status_of_six_bytes",
                          test::Frame({.type = 3, .sequence = 1, .data = {0, 0, 0, 0, 0, 0}})}),
    test::CaseName());

TEST_F(PacketExchangeTest, QueryAnsweredFiveTimesExecutedGivesCommandExecutedUnderFreshNumbers) {
    for (std::uint32_t sequence = 1; sequence <= 5; ++sequence) {
        peer_.Expect(CommandFrame(sequence, 0, "version\r"))
            .Send(StatusFrame(sequence, STATUS_EXECUTED, 0));
    }
    peer_.Start();
    std::uint8_t data[PACKET_DATA_CAPACITY];
    std::uint32_t length = 0;
    EXPECT_EQ(PktQuery(session_, "version\r", SHORT_TIMEOUT_MS, nullptr, length, data),
              RC_COMMAND_EXECUTED);
    FinishPeer();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(session_.counts().misses, 0u) << "a question under a fresh number is no retry";
}

TEST_F(PacketExchangeTest, QueryCopiesADataReply) {
    const Bytes payload = {1, 2, 3, 4, 5, 6};
    peer_.Expect(CommandFrame(1, 0, "chunk\r")).Send(test::DataFrame(1, 0, payload)).Start();
    std::uint8_t data[PACKET_DATA_CAPACITY] = {};
    std::uint32_t length = 0;
    ASSERT_EQ(PktQuery(session_, "chunk\r", SHORT_TIMEOUT_MS, nullptr, length, data), RC_SUCCESS);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(Bytes(data, data + 10), test::Cat(test::Be32(0), payload));
    FinishPeer();
}

TEST_F(PacketExchangeTest, QueryRetriesAfterARefusalAndTakesTheLaterData) {
    peer_.Expect(CommandFrame(1, 0, "chunk\r"))
        .Send(StatusFrame(1, STATUS_ERROR, 0))
        .Expect(CommandFrame(1, 1, "chunk\r"))
        .Send(StatusFrame(1, STATUS_PENDING, 0))
        .Expect(CommandFrame(1, 2, "chunk\r"))
        .Send(test::DataFrame(1, 0, {9}))
        .Start();
    std::uint8_t data[PACKET_DATA_CAPACITY] = {};
    std::uint32_t length = 0;
    ASSERT_EQ(PktQuery(session_, "chunk\r", SHORT_TIMEOUT_MS, nullptr, length, data), RC_SUCCESS);
    EXPECT_EQ(length, 5u);
    FinishPeer();
    EXPECT_EQ(Lines(), (Lines_t{RetryLine("Packet not recognize!", "chunk\r"), ".", "OK"}));
    EXPECT_EQ(session_.counts().misses, 2u);
}

TEST_F(PacketExchangeTest, QueryTakesAReceiverCodeAsFinal) {
    peer_.Expect(CommandFrame(1, 0, "chunk\r"))
        .Send(StatusFrame(1, STATUS_ERROR, STB_PARAMETER_ERROR))
        .Start();
    std::uint8_t data[PACKET_DATA_CAPACITY];
    std::uint32_t length = 0;
    EXPECT_EQ(PktQuery(session_, "chunk\r", SHORT_TIMEOUT_MS, nullptr, length, data),
              STB_PARAMETER_ERROR);
    FinishPeer();
}

TEST_F(PacketExchangeTest, PollSendsEveryTryAsARetryOfTheCommandBefore) {
    session_.link().SetCounters(7, session_.link().retry());
    session_.link().SetCounters(session_.link().sequence(), 0);
    for (std::uint8_t retry = 1; retry <= 5; ++retry) {
        peer_.Expect(CommandFrame(7, retry, "burn\r"), 2000);
    }
    peer_.Start();
    EXPECT_EQ(PktPoll(session_, "burn\r", SHORT_TIMEOUT_MS, nullptr), RC_NO_PACKET);
    FinishPeer();
    EXPECT_EQ(session_.link().sequence(), 7u);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(session_.counts().misses, 5u);
}

TEST_F(PacketExchangeTest, PollNeverTakesFiveRefusalsWithoutAValueAsSuccess) {
    session_.link().SetCounters(7, session_.link().retry());
    for (std::uint8_t retry = 1; retry <= 5; ++retry) {
        peer_.Expect(CommandFrame(7, retry, "burn\r")).Send(StatusFrame(7, STATUS_ERROR, 0, retry));
    }
    peer_.Start();
    EXPECT_EQ(PktPoll(session_, "burn\r", SHORT_TIMEOUT_MS, nullptr), RC_PACKET_NOT_RECOGNIZED);
    FinishPeer();
}

TEST_F(PacketExchangeTest, PollEndsOnAnExecutedStatus) {
    session_.link().SetCounters(7, session_.link().retry());
    peer_.Expect(CommandFrame(7, 1, "burn\r")).Send(StatusFrame(7, STATUS_EXECUTED, 0, 1)).Start();
    EXPECT_EQ(PktPoll(session_, "burn\r", SHORT_TIMEOUT_MS, nullptr), RC_SUCCESS);
    FinishPeer();
}

}  // namespace
}  // namespace stb
