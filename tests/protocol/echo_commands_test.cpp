// The echo-protocol commands against a scripted far end that echoes each command character and
// answers in raw bytes, as the older boot loader does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/echo_commands.h"
#include "tests/protocol/echo_reply_builder.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Be32;
using test::BlankBlock;
using test::BlockHead;
using test::Bytes;
using test::Cat;
using test::DataBlock;
using test::DumpAnswer;
using test::EchoCommand;
using test::ToBytes;
using test::WithCrc;

// A report: flash id, damage flag, then records whose first four bytes are the id.
Bytes Report(std::uint8_t flashId, int records) {
    // The report grows as 2 + 128 * records bytes: one record gives 130 and three give 386
    // (0x182). The tests write these lengths by hand into the replies, so a change of the record
    // size here must be carried over to them.
    Bytes report = {flashId, 0};
    for (int k = 0; k < records; ++k) {
        Bytes record(128, 0);
        // Ids count up from 0x03FC0100, so the third record holds 0x03FC0102. The distinct ids let
        // a test tell which record was parsed into which slot; the other 124 bytes stay zero.
        const Bytes id = Be32(0x03FC0100 + k);
        std::copy(id.begin(), id.end(), record.begin());
        report = Cat(report, record);
    }
    return report;
}

class EchoCommandTest : public test::PtyLinkTest {
  protected:
    // The callback captures the fixture and appends to progress_, so the tests can compare the
    // whole sequence of percentages, repeats included, and not just the last value. It must not be
    // used after the fixture is gone.
    ProgressCallback Recorder() {
        return [this](int percent) { progress_.push_back(percent); };
    }
    std::vector<int> progress_;
    // Zero means carry on. The cancel tests pass a check that returns 1 instead and get
    // RC_USER_CANCELED.
    CancelCheck never_ = [] { return 0; };
};

// --- acknowledged commands ---

struct AckCase {
    const char* name;
    Bytes reply;
    ResultCode expected;
};

class EchoAddressAck : public EchoCommandTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(EchoAddressAck, IsJudgedByItsFirstReplyByte) {
    // The script must be complete before Start(): the far end echoes the command, then sends the
    // case's reply. An empty reply leaves the host waiting until its read times out.
    peer_.Do(EchoCommand("address 65536\r")).Send(GetParam().reply).Start();
    EXPECT_EQ(EchoSetAddress(session_, 65536), GetParam().expected);
    FinishPeer();
}

// The acknowledgement is case sensitive: "O" is success, while "o" counts as a refusal by the
// receiver. No byte at all is told apart from a refusal by its own code.
INSTANTIATE_TEST_SUITE_P(Cases, EchoAddressAck,
                         ::testing::Values(AckCase{"upper_o", ToBytes("O"), RC_SUCCESS},
                                           AckCase{"lower_o", ToBytes("o"), RC_TARGET_RETURN_ERROR},
                                           AckCase{"none", {}, RC_READ_TIMEOUT}),
                         test::CaseName());

TEST_F(EchoCommandTest, MoveSendsChunkIdAndSpan) {
    // Both arguments travel as decimal text: the chunk id 0x02FD0200 is sent as 50135552.
    peer_.Do(EchoCommand("move 50135552 131072\r")).Send(ToBytes("O")).Start();
    EXPECT_EQ(EchoMove(session_, 0x02FD0200, 131072), RC_SUCCESS);
    FinishPeer();
}

TEST_F(EchoCommandTest, AWronglyEchoedCommandIsASendCommandError) {
    // The far end takes the "a" of "address" and answers "x". The host has to wait for each echo
    // before it sends the next character, otherwise more than "a" would have been received by the
    // time the mismatch is seen.
    peer_.Skip(1).Send(ToBytes("x")).Start();
    EXPECT_EQ(EchoSetAddress(session_, 1), RC_SEND_COMMAND_ERROR);
    FinishPeer();
    EXPECT_EQ(peer_.Received(), ToBytes("a"));  // nothing after the failing character
}

TEST_F(EchoCommandTest, RebootIsOnlyTheEchoedCommand) {
    // No "O" is scripted after the echo, so EchoReboot must return success without waiting for an
    // acknowledgement.
    peer_.Do(EchoCommand("reboot\r")).Start();
    EXPECT_EQ(EchoReboot(session_), RC_SUCCESS);
    FinishPeer();
}

TEST_F(EchoCommandTest, RebootWithoutEchoIsASendCommandError) {
    // With an empty script even the first character gets no echo. A missing echo gives the same
    // code as a wrong one, not RC_READ_TIMEOUT.
    peer_.Start();
    EXPECT_EQ(EchoReboot(session_), RC_SEND_COMMAND_ERROR);
    FinishPeer();
}

// --- version -r ---

TEST_F(EchoCommandTest, QueryInfoTakesARevisionMarkerAndTheLengthAfterIt) {
    // The reply is the word 0xB722, the length word 130, the report and its CRC. The low byte of
    // the marker becomes the revision, 0x22. The length counts the report alone (2 + 128), without
    // the four CRC bytes.
    const Bytes report = Report(33, 1);
    peer_.Do(EchoCommand("version -r\r"))
        .Send(Cat(Cat({0xB7, 0x22}, {0x00, 130}), WithCrc(report)))
        .Start();
    std::uint32_t revision = 0;
    StbInfo info{};
    ASSERT_EQ(EchoQueryInfo(session_, revision, info), RC_SUCCESS);
    EXPECT_EQ(revision, 0x22u);
    EXPECT_EQ(info.chunkCount, 1u);
    EXPECT_EQ(info.flashSize, 0x400000u);
    FinishPeer();
}

TEST_F(EchoCommandTest, QueryInfoTakesAPlainFirstWordAsTheLength) {
    // Here the first word is 0x0182, high byte first, which is no marker and so is the length
    // itself: 386 = 2 + 3 * 128.
    const Bytes report = Report(5, 3);
    ASSERT_EQ(report.size(), 0x182u);
    peer_.Do(EchoCommand("version -r\r")).Send(Cat({0x01, 0x82}, WithCrc(report))).Start();
    // The start value 99 shows that a reply without a marker sets the revision to 0 and does not
    // merely leave it alone.
    std::uint32_t revision = 99;
    StbInfo info{};
    ASSERT_EQ(EchoQueryInfo(session_, revision, info), RC_SUCCESS);
    EXPECT_EQ(revision, 0u);
    EXPECT_EQ(info.chunkCount, 3u);
    EXPECT_EQ(info.chunks[2].id, 0x03FC0102u);
    FinishPeer();
}

struct InfoFault {
    const char* name;
    Bytes reply;
    ResultCode expected;
};

class EchoInfoFault : public EchoCommandTest, public ::testing::WithParamInterface<InfoFault> {};

TEST_P(EchoInfoFault, IsRefusedWithItsCode) {
    peer_.Do(EchoCommand("version -r\r")).Send(GetParam().reply).Start();
    std::uint32_t revision = 0;
    StbInfo info{};
    // Each fault must also leave chunkCount at 0, so a caller never sees chunks from a report that
    // was refused.
    EXPECT_EQ(EchoQueryInfo(session_, revision, info), GetParam().expected);
    EXPECT_EQ(info.chunkCount, 0u);
    FinishPeer();
}

// Flips one bit in the last CRC byte. Length and report stay valid, so the checksum comparison is
// the one check that can refuse this reply.
Bytes BadCrc() {
    Bytes reply = Cat({0x00, 130}, WithCrc(Report(33, 1)));
    reply.back() ^= 1;
    return reply;
}

// The length is judged before the body is read: 0x0801 is 2049, and although only 100 bytes
// follow, the result is RC_TARGET_NOT_RECOGNIZED and not a timeout. A length of 1 is refused even
// with a correct CRC, as it cannot hold the flash id and the damage flag. The last case announces
// 16 bytes and delivers 5, which is a timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoInfoFault,
    ::testing::Values(
        InfoFault{"crc_mismatch", BadCrc(), RC_READ_DATA_ERROR},
        InfoFault{"longer_than_buffer", Cat({0x08, 0x01}, Bytes(100, 0)), RC_TARGET_NOT_RECOGNIZED},
        InfoFault{"shorter_than_prefix", Cat({0x00, 0x01}, WithCrc({33})),
                  RC_TARGET_NOT_RECOGNIZED},
        InfoFault{"report_cut_short", Cat({0x00, 0x10}, Bytes(5, 0)), RC_READ_TIMEOUT}),
    test::CaseName());

// --- transferraw ---

TEST_F(EchoCommandTest, TransferRawSendsBlocksWithTheirCrcAndReportsEach) {
    // 1025 bytes make one full block of 1024 and one of a single byte, each with its own CRC.
    // Progress is rounded down: 1024 * 100 / 1025 gives 99, and the last byte brings it to 100.
    const Bytes image = test::Pattern(1025);
    peer_.Do(EchoCommand("transferraw 1025\r"))
        .Send(ToBytes("O"))
        .Expect(WithCrc(Bytes(image.begin(), image.begin() + 1024)))
        .Send(ToBytes("O"))
        .Expect(WithCrc(Bytes(image.begin() + 1024, image.end())))
        .Send(ToBytes("O"))
        .Start();
    EXPECT_EQ(EchoTransferRaw(session_, image.data(), 1025, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{99, 100}));
}

TEST_F(EchoCommandTest, TransferRawSendsARefusedBlockAgain) {
    const Bytes image = test::Pattern(10);
    peer_.Do(EchoCommand("transferraw 10\r")).Send(ToBytes("O"));
    // The same block with the same CRC is expected three times: "E" asks for it again, and "O"
    // ends the transfer because it was the last block.
    for (const char* answer : {"E", "E", "O"}) {
        peer_.Expect(WithCrc(image)).Send(ToBytes(answer));
    }
    peer_.Start();
    EXPECT_EQ(EchoTransferRaw(session_, image.data(), 10, Recorder(), never_), RC_SUCCESS);
    FinishPeer();
}

TEST_F(EchoCommandTest, TransferRawGivesUpAfterFiveRefusalsWithoutASixthSend) {
    const Bytes image = test::Pattern(10);
    peer_.Do(EchoCommand("transferraw 10\r")).Send(ToBytes("O"));
    for (int i = 0; i < 5; ++i) {
        peer_.Expect(WithCrc(image)).Send(ToBytes("E"));
    }
    peer_.Start();
    EXPECT_EQ(EchoTransferRaw(session_, image.data(), 10, Recorder(), never_), RC_OVERRUN_RETRY);
    FinishPeer();
    // A block on the wire is 10 data bytes and 4 CRC bytes, so five sends make 70 bytes after the
    // 15 of the command. A sixth send would show up in this count.
    EXPECT_EQ(peer_.Received().size(), std::string("transferraw 10\r").size() + 5 * 14);
}

TEST_F(EchoCommandTest, TransferRawStopsAtAnUnknownAnswer) {
    const Bytes image = test::Pattern(10);
    // An answer that is neither "O" nor "E" ends the transfer at once; the block is not sent
    // again, unlike after an "E".
    peer_.Do(EchoCommand("transferraw 10\r"))
        .Send(ToBytes("O"))
        .Expect(WithCrc(image))
        .Send(ToBytes("?"))
        .Start();
    EXPECT_EQ(EchoTransferRaw(session_, image.data(), 10, Recorder(), never_),
              RC_TARGET_NOT_RECOGNIZED);
    FinishPeer();
}

TEST_F(EchoCommandTest, TransferRawCancelledSendsNothingMore) {
    const Bytes image = test::Pattern(10);
    peer_.Do(EchoCommand("transferraw 10\r")).Send(ToBytes("O")).Start();
    // The cancel check is asked before the first block goes out, so the far end has received the
    // command and nothing else.
    EXPECT_EQ(EchoTransferRaw(session_, image.data(), 10, Recorder(), [] { return 1; }),
              RC_USER_CANCELED);
    FinishPeer();
    EXPECT_EQ(peer_.Received(), ToBytes("transferraw 10\r"));
}

// --- burn ---

TEST_F(EchoCommandTest, BurnReportsProgressAndIgnoresOtherBytes) {
    // After the "O", a "B" with four digits gives the units of 1024 bytes burnt so far: 256 * 1024
    // = 262144, which is 100 %. Other bytes between the reports, such as "xy" and "z", are
    // skipped. The closing "F" reports 100 once more, hence two entries.
    peer_.Do(EchoCommand("burn\r"))
        .Send(ToBytes("O"))
        .Send(ToBytes("xy\r\n"))
        .Send(ToBytes("B0256\r\n"))
        .Send(ToBytes("zF"))
        .Start();
    EXPECT_EQ(EchoBurn(session_, 262144, Recorder()), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{100, 100}));
}

TEST_F(EchoCommandTest, BurnWithATotalOfZeroStaysAtZeroUntilTheEnd) {
    // A total of 0 gives nothing to divide by, so the report of 256 units must yield 0 % instead
    // of a division by zero. The "F" still reports 100.
    peer_.Do(EchoCommand("burn\r")).Send(ToBytes("OB0256\r\nF")).Start();
    EXPECT_EQ(EchoBurn(session_, 0, Recorder()), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(progress_, (std::vector<int>{0, 100}));
}

struct EchoBurnEnd {
    const char* name;
    Bytes replies;
    ResultCode expected;
};

class EchoBurnFailure : public EchoCommandTest,
                        public ::testing::WithParamInterface<EchoBurnEnd> {};

TEST_P(EchoBurnFailure, EndsWithItsCode) {
    peer_.Do(EchoCommand("burn\r")).Send(GetParam().replies).Start();
    EXPECT_EQ(EchoBurn(session_, 1024, Recorder()), GetParam().expected);
    FinishPeer();
}

// An "E" is followed by eight more characters and a "B" by four digits. The burn error is returned
// only once all eight have come: "E123" and "B01" stop midway and end as timeouts. The "X" stands
// where the first acknowledgement is due, so it is a refusal of the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoBurnFailure,
    ::testing::Values(EchoBurnEnd{"refused", ToBytes("X"), RC_TARGET_RETURN_ERROR},
                      EchoBurnEnd{"error_report", ToBytes("OE12345678"), RC_BURN_ERROR},
                      EchoBurnEnd{"error_report_cut_short", ToBytes("OE123"), RC_READ_TIMEOUT},
                      EchoBurnEnd{"progress_cut_short", ToBytes("OB01"), RC_READ_TIMEOUT}),
    test::CaseName());

// Whether a burn's end came early is told by its last report's units against the total's whole
// units; the last partial unit is never reported.
struct BurnTallyCase {
    const char* name;
    Bytes replies;
    std::int32_t total;
    bool endedShort;
};

class EchoBurnTally : public EchoCommandTest,
                      public ::testing::WithParamInterface<BurnTallyCase> {};

TEST_P(EchoBurnTally, TellsAnEarlyEndByUnits) {
    const BurnTallyCase& c = GetParam();
    peer_.Do(EchoCommand("burn\r")).Send(c.replies).Start();
    BurnTally tally;
    // The return code is RC_SUCCESS even for a burn that ended short, since the "F" did come. Only
    // the tally reveals the early end, so a caller that needs to know must pass one and ask it.
    EXPECT_EQ(EchoBurn(session_, c.total, Recorder(), &tally), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(tally.EndedShortOf(c.total), c.endedShort);
}

// The comparison is in whole units, not in percent: 257000 / 1024 is 250 and 256000 * 100 / 257000
// is 99, so a test for 100 % would wrongly call the first case short. A total of 2048 has two
// units that were never reported, whereas 1000 has no whole unit and so no report is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoBurnTally,
    ::testing::Values(
        // 250 units of 257000 bytes read as 99 %, yet they are every whole unit.
        BurnTallyCase{"last_report_at_99_6_percent", ToBytes("OB0250\r\nF"), 257000, false},
        BurnTallyCase{"last_report_one_unit_short", ToBytes("OB0255\r\nF"), 256 * 1024, true},
        BurnTallyCase{"every_unit_reported", ToBytes("OB0256\r\nF"), 256 * 1024, false},
        BurnTallyCase{"no_report_before_the_end", ToBytes("OF"), 2048, true},
        BurnTallyCase{"a_burn_under_one_unit", ToBytes("OF"), 1000, false}),
    test::CaseName());

// After an early end the host listens, sending nothing, for the burn's true end.
struct AwaitCase {
    const char* name;
    Bytes replies;
    ResultCode expected;
    bool ended;
    std::int32_t lastUnits;
};

class EchoBurnAwait : public EchoCommandTest, public ::testing::WithParamInterface<AwaitCase> {};

// The silence after which EchoAwaitBurnEnd stops listening. The cases that end in silence last at
// least this long.
constexpr std::uint32_t TEST_QUIET_MS = 300;

TEST_P(EchoBurnAwait, ListensWithoutSendingUntilTheEndOrASilence) {
    const AwaitCase& c = GetParam();
    // No command is scripted: the replies start at once, without echo or "O", as they would in the
    // middle of a burn.
    peer_.Send(c.replies).Start();
    BurnTally tally;
    bool ended = false;
    // Silence also returns RC_SUCCESS, so the result alone does not say that the burn is over; the
    // caller has to look at ended.
    EXPECT_EQ(EchoAwaitBurnEnd(session_, 256 * 1024, Recorder(), tally, TEST_QUIET_MS, ended),
              c.expected);
    FinishPeer();
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(tally.lastUnits, c.lastUnits);
    EXPECT_TRUE(peer_.Received().empty());
}

// The last units survive every kind of end: after "B0100" they stay 100 through a silence and
// through a burn error. With no report at all they remain -1, which keeps "nothing heard" apart
// from zero units.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoBurnAwait,
    ::testing::Values(
        AwaitCase{"reports_then_the_end", ToBytes("B0100\r\nB0256\r\nF"), RC_SUCCESS, true, 256},
        AwaitCase{"reports_then_silence", ToBytes("B0100\r\n"), RC_SUCCESS, false, 100},
        AwaitCase{"silence", {}, RC_SUCCESS, false, -1},
        AwaitCase{"a_burn_error", ToBytes("B0100\r\nE12345678"), RC_BURN_ERROR, false, 100}),
    test::CaseName());

// --- dump ---

constexpr std::uint32_t CAPACITY = 8192;
// Differs from the 0 of the zero fill and from the 0xFF of a blank block, so either of them
// written into the guard would be noticed.
constexpr std::uint8_t CANARY = 0xAA;
constexpr std::size_t GUARD = 64;  // bytes behind the destination that must stay as they were

class EchoDumpTest : public EchoCommandTest {
  protected:
    EchoDumpTest() : buffer_(CAPACITY + GUARD, CANARY) {}
    ResultCode Dump() {
        // EchoDump is told CAPACITY, not the buffer's real size, so the guard lies outside what it
        // may write. The closing zeros are the two numbers in "dump 0 0".
        return EchoDump(session_, buffer_.data(), CAPACITY, length_, Recorder(), never_, 0, 0);
    }
    // Has to come first in a dump script, since the far end follows its steps in order: the echoed
    // command, then the total length as four bytes, high byte first.
    void Announce(std::uint32_t length) { peer_.Do(EchoCommand("dump 0 0\r")).Send(Be32(length)); }
    Bytes Range(std::size_t from, std::size_t to) {
        return Bytes(buffer_.begin() + from, buffer_.begin() + to);
    }
    Bytes buffer_;
    std::int32_t length_ = -1;
};

TEST_F(EchoDumpTest, PlacesBlocksByNumberAndZeroFillsTheRest) {
    const Bytes first = test::Pattern(1024, 4);
    const Bytes body = test::Pattern(1024, 5);
    Announce(2048);
    // Each block is one round: the host asks with "H", the far end sends the block, and the host
    // answers "O" with the block's number. The number sets the place, number * 1024, so block 1
    // starts at 1024.
    peer_.Expect(ToBytes("H"))
        .Send(DataBlock(0, first))
        .Expect(DumpAnswer('O', 0))
        .Expect(ToBytes("H"))
        .Send(DataBlock(1, body))
        .Expect(DumpAnswer('O', 1))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(length_, 2048);
    EXPECT_EQ(Range(0, 1024), first);
    EXPECT_EQ(Range(1024, 2048), body);
    EXPECT_EQ(Range(2048, CAPACITY), Bytes(CAPACITY - 2048, 0));
    EXPECT_EQ(progress_, (std::vector<int>{50, 100}));
}

TEST_F(EchoDumpTest, ABlankBlockFillsItsPlaceWithFF) {
    Announce(4096);
    for (std::uint32_t k = 0; k < 3; ++k) {
        peer_.Expect(ToBytes("H"))
            .Send(DataBlock(k, test::Pattern(1024)))
            .Expect(DumpAnswer('O', k));
    }
    // Block 3 belongs at 3 * 1024 = 3072. Its blank marker must become 1024 bytes of 0xFF there,
    // not be copied as data.
    peer_.Expect(ToBytes("H")).Send(BlankBlock(3, 1024)).Expect(DumpAnswer('O', 3)).Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Range(3072, 4096), test::Repeat(0xFF, 1024));
}

TEST_F(EchoDumpTest, ABlockWithAWrongCrcIsAnsweredBadAndAskedForAgain) {
    const Bytes body = test::Pattern(100);
    Bytes damaged = DataBlock(0, body);
    damaged.back() ^= 1;
    Announce(100);
    peer_.Expect(ToBytes("H"))
        .Send(damaged)
        .Expect(DumpAnswer('E', 0))
        .Expect(ToBytes("H"))
        .Send(DataBlock(0, body))
        .Expect(DumpAnswer('O', 0))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Range(0, 100), body);
}

TEST_F(EchoDumpTest, ABlockWhoseBytesNeverComeIsAnsweredBadAndAskedForAgain) {
    const Bytes body = test::Pattern(100);
    const Bytes whole = DataBlock(0, body);
    Announce(100);
    // Only the block's number and length arrive. The host has to wait out its read timeout before
    // it answers "E", so that step gets a longer limit of 5000 ms.
    peer_.Expect(ToBytes("H"))
        .Send(Bytes(whole.begin(), whole.begin() + 8))
        .Expect(DumpAnswer('E', 0), 5000)
        .Expect(ToBytes("H"))
        .Send(whole)
        .Expect(DumpAnswer('O', 0))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Range(0, 100), body);
}

TEST_F(EchoDumpTest, ABlankMarkerWithAWrongCrcIsBad) {
    Bytes damaged = BlankBlock(0, 1024);
    damaged.back() ^= 1;
    Announce(1024);
    peer_.Expect(ToBytes("H"))
        .Send(damaged)
        .Expect(DumpAnswer('E', 0))
        .Expect(ToBytes("H"))
        .Send(BlankBlock(0, 1024))
        .Expect(DumpAnswer('O', 0))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
}

TEST_F(EchoDumpTest, ABlockSentAgainIsCountedOnceSoNoHoleIsLeft) {
    const Bytes first = test::Pattern(1024, 1);
    const Bytes second = test::Pattern(1024, 2);
    Announce(2048);
    peer_.Expect(ToBytes("H"))
        .Send(DataBlock(0, first))
        .Expect(DumpAnswer('O', 0))
        .Expect(ToBytes("H"))
        .Send(DataBlock(0, first))  // our "O" was lost on the way
        .Expect(DumpAnswer('O', 0))
        .Expect(ToBytes("H"))
        .Send(DataBlock(1, second))
        .Expect(DumpAnswer('O', 1))
        .Start();
    ASSERT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(Range(1024, 2048), second);
    // The repeated block is acknowledged again but adds nothing to the total: 1024 of 2048 is 50 %
    // both times. Counted twice, it would reach 2048 and end the dump before block 1 was fetched.
    EXPECT_EQ(progress_, (std::vector<int>{50, 50, 100}));
}

TEST_F(EchoDumpTest, ALengthOfZeroEndsAtOnce) {
    // A length of 0 leaves no block to ask for, so no "H" follows the command. That length_ turns
    // from -1 to 0 shows it is still reported.
    Announce(0);
    peer_.Start();
    EXPECT_EQ(Dump(), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(length_, 0);
    EXPECT_EQ(peer_.Received(), ToBytes("dump 0 0\r"));
}

TEST_F(EchoDumpTest, ACancelSendsNothingMore) {
    Announce(10);
    peer_.Start();
    EXPECT_EQ(EchoDump(
                  session_, buffer_.data(), CAPACITY, length_, Recorder(), [] { return 1; }, 0, 0),
              RC_USER_CANCELED);
    FinishPeer();
    EXPECT_EQ(peer_.Received(), ToBytes("dump 0 0\r"));
}

struct DumpBound {
    const char* name;
    std::uint32_t announced;
    Bytes block;  // what follows the first "H"; empty when the length alone is refused
};

class EchoDumpBound : public EchoDumpTest, public ::testing::WithParamInterface<DumpBound> {};

TEST_P(EchoDumpBound, IsRefusedWithDumpLengthErrorBeforeAnythingIsWritten) {
    Announce(GetParam().announced);
    // When the length alone is refused, the host never sends "H", so the far end must not be told
    // to wait for one.
    if (!GetParam().block.empty()) {
        peer_.Expect(ToBytes("H")).Send(GetParam().block);
    }
    peer_.Start();
    EXPECT_EQ(Dump(), RC_DUMP_LENGTH_ERROR);
    FinishPeer();
    if (!GetParam().block.empty()) {
        EXPECT_EQ(Range(0, CAPACITY), Bytes(CAPACITY, 0));  // zero-filled, nothing copied
    }
    EXPECT_EQ(Range(CAPACITY, CAPACITY + GUARD), Bytes(GUARD, CANARY));
}

// 0xFFFFFFF0 is -16 as a signed number. Block 8 would start at 8 * 1024 = 8192, right behind the
// destination, and block 7 with 1025 bytes would end at 8193. The number 0x00400000 times 1024 is
// 2^32, which wraps to 0 in 32 bits: a bound computed in that width would let the block through to
// the start of the buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoDumpBound,
    ::testing::Values(DumpBound{"negative_length", 0xFFFFFFF0, {}},
                      DumpBound{"length_over_capacity", CAPACITY + 1, {}},
                      DumpBound{"block_over_1024", 4096, Cat(BlockHead(0, 1025), Bytes(12, 0))},
                      DumpBound{"block_under_12", 4096, Cat(BlockHead(0, 11), Bytes(12, 0))},
                      DumpBound{"block_past_the_end", 4096, Cat(BlockHead(8, 12), Bytes(12, 0))},
                      DumpBound{"whole_block_placed_past_the_destination", CAPACITY,
                                DataBlock(CAPACITY / 1024, test::Pattern(1024))},
                      DumpBound{"block_ending_past_the_destination", CAPACITY,
                                Cat(BlockHead(CAPACITY / 1024 - 1, 1025), Bytes(12, 0))},
                      DumpBound{"block_number_huge", 4096,
                                Cat(BlockHead(0x00400000, 16), Bytes(12, 0))}),
    test::CaseName());

}  // namespace
}  // namespace stb
