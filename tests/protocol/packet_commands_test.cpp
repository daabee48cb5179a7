// The packet-protocol commands against a scripted far end: the download's blocks and requests,
// the burn's reports and its quiet-line poll, the dump's blocks and every bound on what the
// receiver announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/packet_commands.h"
#include "protocol/packet_exchange.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::CommandFrame;
using test::DataFrame;
using test::RequestFrame;
using test::StatusFrame;
using test::ToBytes;

// The data, request and status frames that belong to a command reuse its sequence number, so whole
// transfers, burns and dumps run under 1.
constexpr std::uint32_t SEQ = 1;  // the first command of every test opens sequence 1

class PacketCommandTest : public test::PtyLinkTest {
  protected:
    ProgressCallback Recorder() {
        return [this](int percent) { progress_.push_back(percent); };
    }
    // The receiver accepts the opening command.
    void Accept(const std::string& command) {
        // This adds to the peer's script, whose steps run in the order they were queued, so it has
        // to come before the steps of the operation and before Start.
        peer_.Expect(CommandFrame(SEQ, 0, command)).Send(StatusFrame(SEQ, STATUS_OK, 0));
    }
    std::vector<int> progress_;
    CancelCheck never_ = [] { return 0; };
};

// The range is not checked: from plus count must not go past the end of bytes.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// --- simple commands ---

TEST_F(PacketCommandTest, SimpleCommandsSendTheirTextAndTakeAStatus) {
    // Numbers travel as decimal text, so the 0x02FD0200 passed to PktMove appears as 50135552. The
    // sequence rises by one with each command.
    peer_.Expect(CommandFrame(1, 0, "address 65536\r"))
        .Send(StatusFrame(1, STATUS_OK, 0))
        .Expect(CommandFrame(2, 0, "move 50135552 131072\r"))
        .Send(StatusFrame(2, STATUS_OK, 0))
        .Expect(CommandFrame(3, 0, "reboot\r"))
        .Send(StatusFrame(3, STATUS_OK, 0))
        .Start();
    EXPECT_EQ(PktSetAddress(session_, 65536), RC_SUCCESS);
    EXPECT_EQ(PktMove(session_, 0x02FD0200, 131072), RC_SUCCESS);
    EXPECT_EQ(PktReboot(session_), RC_SUCCESS);
    FinishPeer();
}

TEST_F(PacketCommandTest, QueryVersionReadsTheWordAfterTheBlockNumber) {
    peer_.Expect(CommandFrame(1, 0, "version\r"))
        .Send(DataFrame(1, 0, test::Be32(0x00030102)))
        .Start();
    std::uint32_t version = 0;
    EXPECT_EQ(PktQueryVersion(session_, version), RC_SUCCESS);
    EXPECT_EQ(version, 0x00030102u);
    FinishPeer();
}

TEST_F(PacketCommandTest, QueryVersionTakesAReplyTooShortForTheWordAsVersionZero) {
    // Number only, and number plus half a word: neither has the word, and neither fails.
    peer_.Expect(CommandFrame(1, 0, "version\r"))
        .Send(DataFrame(1, 0, {}))
        .Expect(CommandFrame(2, 0, "version\r"))
        .Send(DataFrame(2, 0, {1, 2}))
        .Start();
    // The variable starts at 0xABCD so that the zero has to come from the call. With 0 as the
    // start, a call that left it alone would pass as well.
    for (int reply = 0; reply < 2; ++reply) {
        std::uint32_t version = 0xABCD;
        EXPECT_EQ(PktQueryVersion(session_, version), RC_SUCCESS);
        EXPECT_EQ(version, 0u);
    }
    FinishPeer();
}

TEST_F(PacketCommandTest, QueryChunksDecodesTheReportAfterTheBlockNumber) {
    // The report is two leading bytes and one record of 128 bytes whose first four are the chunk's
    // id in big-endian order. That single record gives the chunkCount of 1.
    Bytes report = {33, 0};
    Bytes record(128, 0);
    // The iterator points into a temporary, which lives until the end of this statement and so
    // outlasts the copy.
    std::copy_n(test::Be32(0x02FD0200).begin(), 4, record.begin());
    report = test::Cat(report, record);
    peer_.Expect(CommandFrame(1, 0, "chunk\r")).Send(DataFrame(1, 0, report)).Start();
    StbInfo info{};
    ASSERT_EQ(PktQueryChunks(session_, info), RC_SUCCESS);
    EXPECT_EQ(info.flashSize, 0x400000u);
    EXPECT_EQ(info.chunkCount, 1u);
    EXPECT_EQ(info.chunks[0].id, 0x02FD0200u);
    FinishPeer();
}

TEST_F(PacketCommandTest, QueryChunksRefusesAReplyUnderSixBytes) {
    // Four bytes of block number and one of report make five, one short of the minimum. The info
    // structure has to keep its zeros.
    peer_.Expect(CommandFrame(1, 0, "chunk\r")).Send(DataFrame(1, 0, {33})).Start();
    StbInfo info{};
    EXPECT_EQ(PktQueryChunks(session_, info), RC_PACKET_NOT_RECOGNIZED);
    EXPECT_EQ(info.flashSize, 0u);
    FinishPeer();
}

// --- transfer ---

TEST_F(PacketCommandTest, TransferSendsNumberedBlocksAndReportsEachAcknowledgement) {
    // 2500 bytes split into 1024, 1024 and 452, so the last block is shorter and is not padded.
    // Data blocks are numbered from 1.
    const Bytes image = test::Pattern(2500);
    Accept("transfer 2500\r");
    peer_.Expect(DataFrame(SEQ, 1, Slice(image, 0, 1024)))
        .Send(StatusFrame(SEQ, STATUS_OK, 1))
        .Expect(DataFrame(SEQ, 2, Slice(image, 1024, 1024)))
        .Send(StatusFrame(SEQ, STATUS_OK, 2))
        .Expect(DataFrame(SEQ, 3, Slice(image, 2048, 452)))
        .Send(StatusFrame(SEQ, STATUS_OK, 3))
        .Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 2500, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
    // The percentages are rounded down: 1024 of 2500 is 40.96 and gives 40, 2048 is 81.92 and
    // gives 81, and the last block makes 100.
    EXPECT_EQ(progress_, (std::vector<int>{40, 81, 100}));
}

TEST_F(PacketCommandTest, TransferAsksAboutABlockWhoseReplyWasLostAndTakesItsAcknowledgement) {
    const Bytes image = test::Pattern(1024);
    Accept("transfer 1024\r");
    // The far end takes the block and stays silent. The host then asks about block 1 by number,
    // and the acknowledgement of that request is enough, so the data does not travel twice.
    peer_.Expect(DataFrame(SEQ, 1, image))
        .Expect(RequestFrame(SEQ, 1), 3000)
        .Send(StatusFrame(SEQ, STATUS_OK, 1))
        .Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 1024, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{100}));
}

TEST_F(PacketCommandTest, TransferSendsTheDataAgainWhenTheAnswerNamesAnotherBlock) {
    const Bytes image = test::Pattern(1024);
    Accept("transfer 1024\r");
    // Status 0 in reply to the question about block 1 means that block has not been acknowledged,
    // so the host sends it again. The repeated frame is identical to the first, with the same
    // sequence and a retry byte of 0.
    peer_.Expect(DataFrame(SEQ, 1, image))
        .Expect(RequestFrame(SEQ, 1), 3000)
        .Send(StatusFrame(SEQ, STATUS_OK, 0))
        .Expect(DataFrame(SEQ, 1, image))
        .Send(StatusFrame(SEQ, STATUS_OK, 1))
        .Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 1024, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
}

TEST_F(PacketCommandTest, TransferEndsWithFullProgressWhenTheReceiverSaysExecuted) {
    const Bytes image = test::Pattern(2500);
    Accept("transfer 2500\r");
    peer_.Expect(DataFrame(SEQ, 1, Slice(image, 0, 1024)))
        .Send(StatusFrame(SEQ, STATUS_EXECUTED, 0))
        .Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 2500, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
    // The executed status ends the transfer after the first of three blocks, so progress goes
    // straight to 100 and the 40 for that block is never reported.
    EXPECT_EQ(progress_, (std::vector<int>{100}));
}

TEST_F(PacketCommandTest, TransferOfNothingSendsOnlyTheCommand) {
    Accept("transfer 0\r");
    peer_.Start();
    // With a length of zero no block is formed, so the null pointer is never read and no progress
    // is reported.
    EXPECT_EQ(PktTransfer(session_, nullptr, 0, Recorder(), never_), RC_SUCCESS);
    FinishPeer(2000);
    EXPECT_EQ(peer_.Received(), CommandFrame(SEQ, 0, "transfer 0\r"));
    EXPECT_TRUE(progress_.empty());
}

TEST_F(PacketCommandTest, TransferCancelledTellsTheReceiverToAbort) {
    const Bytes image = test::Pattern(100);
    Accept("transfer 100\r");
    // The cancel check is asked before the first block goes out: the abort status follows the
    // command directly, with no data frame between them. The host does not wait for an answer to
    // it.
    peer_.Expect(StatusFrame(SEQ, STATUS_ABORT, 0)).Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 100, Recorder(), [] { return 1; }),
              RC_USER_CANCELED);
    FinishPeer();
}

TEST_F(PacketCommandTest, TransferPassesAReceiverCodeOnAndRetriesASmallOne) {
    const Bytes image = test::Pattern(10);
    Accept("transfer 10\r");
    // The value 5 is too small to be a receiver code, so it counts as a miss and the host asks
    // about the block again. STB_NOT_ENOUGH_BUFFER is a real code, so it ends the transfer and is
    // returned unchanged.
    peer_.Expect(DataFrame(SEQ, 1, image))
        .Send(StatusFrame(SEQ, STATUS_ERROR, 5))
        .Expect(RequestFrame(SEQ, 1))
        .Send(StatusFrame(SEQ, STATUS_ERROR, STB_NOT_ENOUGH_BUFFER))
        .Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 10, Recorder(), never_), STB_NOT_ENOUGH_BUFFER);
    FinishPeer();
}

TEST_F(PacketCommandTest, TransferWarnsAtTheThirdMissAndSaysOkWhenItRecovers) {
    const Bytes image = test::Pattern(10);
    Accept("transfer 10\r");
    peer_.Expect(DataFrame(SEQ, 1, image));
    // Each status carries sequence 2 while the command runs under 1, so it is a miss although it
    // says OK for block 1. The host answers each miss with a request for the block.
    for (int i = 0; i < 4; ++i) {
        peer_.Send(StatusFrame(SEQ + 1, STATUS_OK, 1)).Expect(RequestFrame(SEQ, 1));  // foreign
    }
    peer_.Send(StatusFrame(SEQ, STATUS_OK, 1)).Start();
    EXPECT_EQ(PktTransfer(session_, image.data(), 10, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
    // Of the four misses the first two are silent, the third writes the warning and the fourth
    // adds a dot. The "OK" is written because a warning was open when the valid acknowledgement
    // arrived.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Warning:download packet:1 Error! Retry.",
                                                 ".", "OK"}));
}

// --- burn ---

Bytes BurnReport(const std::string& text) {
    // Burn reports travel as data frames with block number 0, followed by the text.
    return DataFrame(SEQ, 0, ToBytes(text));
}
Bytes Foreign() {
    // Its sequence is 6 and the burn's is 1, so the host counts a miss whatever the status says.
    // The same status under the burn's own sequence would be an answer.
    return StatusFrame(SEQ + 5, STATUS_PENDING, 0);
}

struct BurnCase {
    const char* name;
    // The size to burn in bytes, while the reports count units of 1024 bytes.
    std::int32_t total;
    std::string report;
    std::vector<int> progress;
};

class PacketBurnProgress : public PacketCommandTest,
                           public ::testing::WithParamInterface<BurnCase> {};

TEST_P(PacketBurnProgress, TurnsTheReportedUnitsIntoAPercentage) {
    Accept("burn\r");
    // The far end sends its reports unasked, and "F" ends the burn. That final report accounts for
    // the 100 at the end of each expected list.
    peer_.Send(BurnReport(GetParam().report)).Send(BurnReport("F")).Start();
    EXPECT_EQ(PktBurn(session_, GetParam().total, Recorder()), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, GetParam().progress);
}

// 512 units are 524288 bytes, half of 1048576, hence 50. 51200 bytes are only 50 units, so 9999 is
// held at 100. A negative count or a text without leading digits reads as 0, and a total of zero
// also gives 0, with no division by it.
INSTANTIATE_TEST_SUITE_P(Cases, PacketBurnProgress,
                         ::testing::Values(BurnCase{"half", 1048576, "B0512", {50, 100}},
                                           BurnCase{"capped", 51200, "B9999", {100, 100}},
                                           BurnCase{"negative_is_zero", 51200, "B-999", {0, 100}},
                                           BurnCase{"no_digits", 51200, "Bxyz1", {0, 100}},
                                           BurnCase{"zero_total", 0, "B0512", {0, 100}}),
                         test::CaseName());

// This uses the parameterised fixture as a plain one, so GetParam must not be called here: there
// is no parameter to return.
TEST_F(PacketBurnProgress, EndsOnAnExecutedStatus) {
    Accept("burn\r");
    peer_.Send(StatusFrame(SEQ, STATUS_EXECUTED, 0)).Start();
    EXPECT_EQ(PktBurn(session_, 1024, Recorder()), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{100}));
}

struct BurnFailure {
    const char* name;
    Bytes reply;
    ResultCode expected;
};

class PacketBurnFailure : public PacketCommandTest,
                          public ::testing::WithParamInterface<BurnFailure> {};

TEST_P(PacketBurnFailure, EndsTheBurnWithItsCode) {
    Accept("burn\r");
    peer_.Send(GetParam().reply).Start();
    EXPECT_EQ(PktBurn(session_, 1024, Recorder()), GetParam().expected);
    FinishPeer();
}

// A small error value ends the burn with RC_SEND_DATA_ERROR, unlike in a transfer, where it leads
// to another try. An error status with value 0 names no reason and becomes
// RC_PACKET_NOT_RECOGNIZED.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketBurnFailure,
    ::testing::Values(
        BurnFailure{"error_report", BurnReport("E"), RC_BURN_ERROR},
        BurnFailure{"receiver_code", StatusFrame(SEQ, STATUS_ERROR, STB_NOTHING_TO_BURN),
                    STB_NOTHING_TO_BURN},
        BurnFailure{"small_code", StatusFrame(SEQ, STATUS_ERROR, 3), RC_SEND_DATA_ERROR},
        BurnFailure{"refusal_without_value", StatusFrame(SEQ, STATUS_ERROR, 0),
                    RC_PACKET_NOT_RECOGNIZED}),
    test::CaseName());

TEST_F(PacketCommandTest, BurnKeepsWaitingWhileTheReceiverSaysPending) {
    Accept("burn\r");
    // Eight foreign frames arrive in all, more than the five that trigger a poll. The pending
    // status between them sets the count back to zero, so neither run of four reaches the limit.
    for (int i = 0; i < 4; ++i) {
        peer_.Send(Foreign());
    }
    peer_.Send(StatusFrame(SEQ, STATUS_PENDING, 0));
    for (int i = 0; i < 4; ++i) {
        peer_.Send(Foreign());
    }
    peer_.Send(BurnReport("F")).Start();
    EXPECT_EQ(PktBurn(session_, 1024, Recorder()), RC_SUCCESS);
    FinishPeer();
    // Only the burn command went out: no poll.
    EXPECT_EQ(peer_.Received(), CommandFrame(SEQ, 0, "burn\r"));
}

TEST_F(PacketCommandTest, BurnPollsAfterFiveMisses) {
    Accept("burn\r");
    for (int i = 0; i < 5; ++i) {
        peer_.Send(Foreign());
    }
    // The poll is the burn command again, under the same sequence but with retry 1, and its answer
    // carries retry 1 too. An OK status to the poll means that the burn is over, so the host
    // reports 100 without having seen an "F".
    peer_.Expect(CommandFrame(SEQ, 1, "burn\r")).Send(StatusFrame(SEQ, STATUS_OK, 0, 1)).Start();
    EXPECT_EQ(PktBurn(session_, 1024, Recorder()), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{100}));
}

TEST_F(PacketCommandTest, ABurnReportCountsAsTheFirstMissOfAFreshRun) {
    // Four misses, a report (back to one), four more: five in all, so the host polls.
    Accept("burn\r");
    for (int i = 0; i < 4; ++i) {
        peer_.Send(Foreign());
    }
    peer_.Send(BurnReport("B0001"));
    for (int i = 0; i < 4; ++i) {
        peer_.Send(Foreign());
    }
    // A pending status in place of the report would have left room for these four misses. A report
    // restarts the count at one and not at zero, which is why the poll comes here.
    peer_.Expect(CommandFrame(SEQ, 1, "burn\r")).Send(StatusFrame(SEQ, STATUS_OK, 0, 1)).Start();
    EXPECT_EQ(PktBurn(session_, 1048576, Recorder()), RC_SUCCESS);
    FinishPeer();
}

TEST_F(PacketCommandTest, ABurnReportKeepsTheBurnGoingThroughThreeMoreMisses) {
    Accept("burn\r");
    for (int i = 0; i < 4; ++i) {
        peer_.Send(Foreign());
    }
    peer_.Send(BurnReport("B0001"));
    // The report counts as one and these three bring the count to four, one below the limit, so
    // the final "F" arrives before any poll is sent.
    for (int i = 0; i < 3; ++i) {
        peer_.Send(Foreign());
    }
    peer_.Send(BurnReport("F")).Start();
    EXPECT_EQ(PktBurn(session_, 1048576, Recorder()), RC_SUCCESS);
    FinishPeer();
    // A single burn frame with retry 0 shows that no poll went out.
    EXPECT_EQ(peer_.Received(), CommandFrame(SEQ, 0, "burn\r"));
}

// --- dump ---

constexpr std::uint32_t DUMP_CAPACITY = 0x400000;

class PacketDumpTest : public PacketCommandTest {
  protected:
    // The fill of 0xAA differs from 0xFF, so the bytes checked after a blank block must have been
    // written by the dump.
    PacketDumpTest() : buffer_(DUMP_CAPACITY, 0xAA) {}
    // The buffer always has DUMP_CAPACITY bytes, so a test may pass a smaller capacity but must
    // not pass a larger one.
    ResultCode Dump(std::uint32_t capacity = DUMP_CAPACITY) {
        return PktDump(session_, buffer_.data(), capacity, length_, Recorder(), never_, 0, 0);
    }
    Bytes buffer_;
    // Starts at -1, a value no successful dump returns, so the checks on it show that the call has
    // set it.
    std::int32_t length_ = -1;
};

TEST_F(PacketDumpTest, ReadsTheAnnouncedLengthBlockByBlock) {
    const Bytes flash = test::Pattern(3000, 3);
    Accept("dump 0 0\r");
    // Block 0 carries only the total length, and the data starts with block 1. The host asks for
    // each block by number and sends no acknowledgement, since its next request takes that place.
    peer_.Expect(RequestFrame(SEQ, 0))
        .Send(DataFrame(SEQ, 0, test::Be32(3000)))
        .Expect(RequestFrame(SEQ, 1))
        .Send(DataFrame(SEQ, 1, Slice(flash, 0, 1024)))
        .Expect(RequestFrame(SEQ, 2))
        .Send(DataFrame(SEQ, 2, Slice(flash, 1024, 1024)))
        .Expect(RequestFrame(SEQ, 3))
        .Send(DataFrame(SEQ, 3, Slice(flash, 2048, 952)))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(length_, 3000);
    EXPECT_EQ(Slice(buffer_, 0, 3000), flash);
    // Rounded down, 1024 of 3000 gives 34 and 2048 gives 68. The last 952 bytes complete the 100.
    EXPECT_EQ(progress_, (std::vector<int>{34, 68, 100}));
}

TEST_F(PacketDumpTest, CopiesTheFFBytesOfABlankBlock) {
    Accept("dump 0 0\r");
    // The blank frame announces 1028 bytes: four for the block number, which do travel, and 1024
    // bytes of 0xFF, which the host has to fill in itself.
    peer_.Expect(RequestFrame(SEQ, 0))
        .Send(DataFrame(SEQ, 0, test::Be32(1024)))
        .Expect(RequestFrame(SEQ, 1))
        .Send(test::BlankFrame(SEQ, 1, 1028))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Slice(buffer_, 0, 1024), test::Repeat(0xFF, 1024));
}

TEST_F(PacketDumpTest, AnUnexpectedBlockIsAMissAndTheExpectedOneIsAskedForAgain) {
    Accept("dump 0 0\r");
    // Block 2 arrives where block 1 was asked for. Its frame is valid and its sequence is right,
    // so only the block number tells the host to drop it and repeat the request.
    peer_.Expect(RequestFrame(SEQ, 0))
        .Send(DataFrame(SEQ, 0, test::Be32(10)))
        .Expect(RequestFrame(SEQ, 1))
        .Send(DataFrame(SEQ, 2, test::Pattern(10)))
        .Expect(RequestFrame(SEQ, 1))
        .Send(DataFrame(SEQ, 1, test::Pattern(10)))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
}

TEST_F(PacketDumpTest, ShortRepliesAreMisses) {
    Accept("dump 0 0\r");
    // The first reply has two data bytes, too few for a block number. The second has the number
    // but only half of the length word. In both cases the host asks for block 0 again, and the
    // third reply announces four bytes.
    peer_.Expect(RequestFrame(SEQ, 0))
        .Send(test::Frame({.type = 1, .sequence = SEQ, .data = {0, 0}}))
        .Expect(RequestFrame(SEQ, 0))
        .Send(DataFrame(SEQ, 0, {0, 0}))  // block 0 without its whole length
        .Expect(RequestFrame(SEQ, 0))
        .Send(DataFrame(SEQ, 0, test::Be32(4)))
        .Expect(RequestFrame(SEQ, 1))
        .Send(DataFrame(SEQ, 1, {1, 2, 3, 4}))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(length_, 4);
}

struct DumpEnd {
    const char* name;
    std::vector<Bytes> replies;  // answers to the requests for blocks 0, 1, ...
    std::uint32_t capacity;
    ResultCode expected;
};

class PacketDumpEnd : public PacketDumpTest, public ::testing::WithParamInterface<DumpEnd> {};

TEST_P(PacketDumpEnd, StopsWithItsCode) {
    Accept("dump 0 0\r");
    std::uint32_t block = 0;
    // Each reply is paired with a request for the next block, starting at 0, so a case cannot
    // describe a repeated request. Its last reply has to end the dump, because the script has no
    // answer after it.
    for (const Bytes& reply : GetParam().replies) {
        peer_.Expect(RequestFrame(SEQ, block++)).Send(reply);
    }
    peer_.Start();
    EXPECT_EQ(Dump(GetParam().capacity), GetParam().expected);
    FinishPeer();
}

// 0x80000000 is negative as a signed 32-bit length, and 2001 is one over the capacity of 2000. In
// block_past_capacity the length of 2000 fits, but two full blocks make 2048 bytes, so each block
// has to be checked against the capacity as well. In executed_early the receiver stops before
// sending any of the 3000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketDumpEnd,
    ::testing::Values(
        DumpEnd{"executed_early",
                {DataFrame(SEQ, 0, test::Be32(3000)), StatusFrame(SEQ, STATUS_EXECUTED, 0)},
                DUMP_CAPACITY,
                STB_NOT_DUMP_ALL},
        DumpEnd{"length_zero", {DataFrame(SEQ, 0, test::Be32(0))}, DUMP_CAPACITY, RC_GENERIC_ERROR},
        DumpEnd{"length_negative",
                {DataFrame(SEQ, 0, test::Be32(0x80000000))},
                DUMP_CAPACITY,
                RC_DUMP_LENGTH_ERROR},
        DumpEnd{"length_over_capacity",
                {DataFrame(SEQ, 0, test::Be32(2001))},
                2000,
                RC_DUMP_LENGTH_ERROR},
        DumpEnd{"block_past_capacity",
                {DataFrame(SEQ, 0, test::Be32(2000)), DataFrame(SEQ, 1, test::Pattern(1024)),
                 DataFrame(SEQ, 2, test::Pattern(1024))},
                2000,
                RC_DUMP_LENGTH_ERROR},
        DumpEnd{"receiver_code",
                {StatusFrame(SEQ, STATUS_ERROR, STB_ADDRESS_NOT_INIT)},
                DUMP_CAPACITY,
                STB_ADDRESS_NOT_INIT},
        DumpEnd{"refusal_without_value",
                {StatusFrame(SEQ, STATUS_ERROR, 0)},
                DUMP_CAPACITY,
                RC_PACKET_NOT_RECOGNIZED}),
    test::CaseName());

TEST_F(PacketDumpTest, CancelledTellsTheReceiverToAbort) {
    Accept("dump 0 0\r");
    // The abort is the first frame after the command, so the cancel check runs even before the
    // length is requested.
    peer_.Expect(StatusFrame(SEQ, STATUS_ABORT, 0)).Start();
    EXPECT_EQ(
        PktDump(
            session_, buffer_.data(), DUMP_CAPACITY, length_, Recorder(), [] { return 1; }, 0, 0),
        RC_USER_CANCELED);
    FinishPeer();
}

TEST_F(PacketDumpTest, ACancelCheckAnsweringTwoDoesNotStopIt) {
    Accept("dump 0 0\r");
    // A length of zero ends the dump at once with RC_GENERIC_ERROR. That code can only be reached
    // if the host went on to ask for block 0, which shows that the 2 did not cancel.
    peer_.Expect(RequestFrame(SEQ, 0)).Send(DataFrame(SEQ, 0, test::Be32(0))).Start();
    EXPECT_EQ(
        PktDump(
            session_, buffer_.data(), DUMP_CAPACITY, length_, Recorder(), [] { return 2; }, 0, 0),
        RC_GENERIC_ERROR);
    FinishPeer();
}

}  // namespace
}  // namespace stb
