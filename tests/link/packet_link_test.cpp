// The packet link over a real pseudo-terminal: the exact frames the builders send, the counters,
// the tag hunt, and what each receive failure leaves on the line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/clock.h"
#include "link/packet_link.h"
#include "link/serial_port.h"
#include "tests/link/late_reader.h"
#include "tests/protocol/frame_builder.h"
#include "tests/support/named_cases.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::Cat;
using test::ToBytes;

// The base supplies the scripted far end, the session with its link and port, and the lines
// reported so far. A test scripts the peer before Start, drives the link, and calls FinishPeer
// before it looks at what the peer received.
class PacketLinkTest : public test::PtyLinkTest {};

// 19 header bytes, the eight characters of "version" with its carriage return, and four bytes of
// data CRC make the 31.
const Bytes FIRST_VERSION_FRAME = {0x48, 0x45, 0x41, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                   0x00, 0x00, 0x00, 0x08, 0xF5, 0x52, 0xFE, 0xE9, 0x76, 0x65, 0x72,
                                   0x73, 0x69, 0x6F, 0x6E, 0x0D, 0xD0, 0xA9, 0x6B, 0xC1};

// The counter starts at 0 and is raised before the header is built, so the first command goes out
// with sequence 1.
TEST_F(PacketLinkTest, TheFirstVersionCommandIsTheExactThirtyOneBytes) {
    peer_.Expect(FIRST_VERSION_FRAME).Start();
    EXPECT_EQ(session_.link().SendCommandPacket("version\r", false), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(session_.link().sequence(), 1u);
    EXPECT_EQ(session_.link().retry(), 0);
}

TEST_F(PacketLinkTest, ARetryChangesOnlyTheRetryByteAndTheHeaderCrc) {
    Bytes retry = FIRST_VERSION_FRAME;
    // Byte 10 is the retry field. It lies under the header CRC, so bytes 15 to 18 change with it,
    // while the data and their CRC stay as they were.
    retry[10] = 0x01;
    std::memcpy(&retry[15], "\xBC\x5F\x99\x64", 4);
    peer_.Expect(FIRST_VERSION_FRAME).Expect(retry).Start();
    EXPECT_EQ(session_.link().SendCommandPacket("version\r", false), RC_SUCCESS);
    // Passing true repeats the command under its old sequence number with retry one higher;
    // passing false, as above, takes the next number.
    EXPECT_EQ(session_.link().SendCommandPacket("version\r", true), RC_SUCCESS);
    FinishPeer();
    EXPECT_EQ(session_.link().sequence(), 1u);
    EXPECT_EQ(session_.link().retry(), 1);
}

TEST_F(PacketLinkTest, AFrameWithoutDataIsTwentyThreeBytesEndingInTheEmptyCrc) {
    // With no data the frame is the 19-byte header followed at once by the 4-byte data CRC.
    peer_.Skip(23).Start();
    EXPECT_EQ(session_.link().SendCommandPacket("", false), RC_SUCCESS);
    FinishPeer();
    const Bytes got = peer_.Received();
    ASSERT_EQ(got.size(), 23u);
    // The CRC starts from all ones and is not inverted at the end, so over no bytes it stays FF FF
    // FF FF. The common CRC-32 with its final inversion would give zero here.
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(PacketLinkTest, TheTwoHundredFiftySixthRetryCarriesRetryByteZeroAgain) {
    constexpr std::size_t FRAME_SIZE = 31;
    constexpr int RETRIES = 256;
    // The first send and its 256 retries make 257 frames, 7967 bytes in all.
    peer_.Skip(FRAME_SIZE * (RETRIES + 1)).Start();
    ASSERT_EQ(session_.link().SendCommandPacket("version\r", false), RC_SUCCESS);
    for (int i = 0; i < RETRIES; ++i) {
        ASSERT_EQ(session_.link().SendCommandPacket("version\r", true), RC_SUCCESS);
    }
    FinishPeer();
    const Bytes got = peer_.Received();
    ASSERT_EQ(got.size(), FRAME_SIZE * (RETRIES + 1));
    // Frame 0 is the first send, so frame n carries retry n. Frame 255 has its retry byte at 31 *
    // 255 + 10 = 7915 and shows 255; in the next frame the byte has wrapped to 0 while the
    // sequence is still 1.
    EXPECT_EQ(got[FRAME_SIZE * 255 + 10], 255);
    EXPECT_EQ(got[FRAME_SIZE * 256 + 10], 0);
    EXPECT_EQ(session_.link().sequence(), 1u);
}

TEST_F(PacketLinkTest, TheSequenceNumberWrapsToZero) {
    // The next new command adds one to 0xFFFFFFFF, which wraps to 0 in 32 bits; zero is sent like
    // any other number and is not skipped.
    session_.link().SetCounters(0xFFFFFFFF, session_.link().retry());
    peer_.Expect(test::CommandFrame(0, 0, "burn\r")).Start();
    EXPECT_EQ(session_.link().SendCommandPacket("burn\r", false), RC_SUCCESS);
    FinishPeer();
}

TEST_F(PacketLinkTest, RequestDataAndStatusFramesCarryTheCommandsNumbersAndLeaveThemAlone) {
    // The command goes out twice to bring the counters to sequence 1 and retry 1. With retry at 0,
    // a builder that left the retry byte out could not be told from one that fills it in.
    peer_.Expect(test::CommandFrame(1, 0, "dump 0 0\r"))
        .Expect(test::CommandFrame(1, 1, "dump 0 0\r"))
        .Expect(test::RequestFrame(1, 7, 1))
        .Expect(test::StatusFrame(1, 4, 0, 1))
        .Expect(test::DataFrame(1, 2, {0x10, 0x20}, 1))
        .Start();
    ASSERT_EQ(session_.link().SendCommandPacket("dump 0 0\r", false), RC_SUCCESS);
    ASSERT_EQ(session_.link().SendCommandPacket("dump 0 0\r", true), RC_SUCCESS);
    EXPECT_EQ(session_.link().SendRequestPacket(7), RC_SUCCESS);
    EXPECT_EQ(session_.link().SendStatusPacket(4, 0), RC_SUCCESS);
    const std::uint8_t payload[] = {0x10, 0x20};
    EXPECT_EQ(session_.link().SendDataPacket(2, payload, 2), RC_SUCCESS);
    FinishPeer();
    // The request, status and data sends belong to the command in progress. If one of them moved a
    // counter, the frames after it would no longer match that command.
    EXPECT_EQ(session_.link().sequence(), 1u);
    EXPECT_EQ(session_.link().retry(), 1);
}

TEST_F(PacketLinkTest, TheBuildersRefuseOversizedTextAndPayloadWithoutSendingOrCounting) {
    // Both inputs are one byte over their limit, the smallest excess that must be refused.
    const std::string longText(MAX_COMMAND_TEXT_SIZE + 1, 'x');
    const Bytes bigPayload(MAX_DATA_PAYLOAD_SIZE + 1, 0x55);
    peer_.Start();
    EXPECT_EQ(session_.link().SendCommandPacket(longText.c_str(), false), RC_SEND_PACKET_DATA);
    EXPECT_EQ(session_.link().SendDataPacket(1, bigPayload.data(), MAX_DATA_PAYLOAD_SIZE + 1),
              RC_SEND_PACKET_DATA);
    FinishPeer();
    EXPECT_TRUE(peer_.Received().empty());
    // The size is checked before the counter is raised; otherwise a refused command would use up a
    // number that the far end never saw.
    EXPECT_EQ(session_.link().sequence(), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Send Packet Data Error!",
                                                 "\r\n->Error:Send Packet Data Error!"}));
}

TEST_F(PacketLinkTest, TheLongestTextAndPayloadStillGo) {
    const std::string text(MAX_COMMAND_TEXT_SIZE, 'x');
    const Bytes payload(MAX_DATA_PAYLOAD_SIZE, 0x55);
    // Both frames fill the data area: the text by itself, the payload together with the four-byte
    // number in front of it. The 23 are the 19 header bytes and the 4 of the data CRC.
    peer_.Skip(2 * (PACKET_DATA_CAPACITY + 23)).Start();
    EXPECT_EQ(session_.link().SendCommandPacket(text.c_str(), false), RC_SUCCESS);
    EXPECT_EQ(session_.link().SendDataPacket(1, payload.data(), MAX_DATA_PAYLOAD_SIZE), RC_SUCCESS);
    FinishPeer();
}

// The header is written first, so a closed port fails there. A single line is expected, which
// shows that the send stops without going on to the data.
TEST_F(PacketLinkTest, SendingOnAClosedPortFailsAtTheHeaderWithItsLine) {
    session_.port().Close();
    PacketRecord record{};
    EXPECT_EQ(session_.link().SendPacket(record), RC_SEND_PACKET_HEAD);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Send Packet Header Error!"}));
}

// --- receiving ---

const Bytes GOOD_FRAME = test::StatusFrame(3, 0, 0x11223344);

// A failed ASSERT in here ends this helper and not the test that called it; the test runs on and
// is still marked as failed.
void ExpectGoodFrame(const PacketRecord& record) {
    EXPECT_EQ(record.type, PACKET_STATUS);
    EXPECT_EQ(record.sequence, 3u);
    ASSERT_EQ(record.length, 5u);
    EXPECT_EQ(Bytes(record.data, record.data + 5), (Bytes{0, 0x11, 0x22, 0x33, 0x44}));
}

struct HuntCase {
    const char* name;
    Bytes before;  // bytes that precede the frame
};

// PacketLinkTest is already a gtest fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base.
class TagHunt : public PacketLinkTest, public ::testing::WithParamInterface<HuntCase> {};

TEST_P(TagHunt, SkipsWhatPrecedesTheTagAndFindsTheFrame) {
    // The stray bytes and the frame go out in one piece, so the hunt has to find the tag by its
    // bytes and gets no help from a pause.
    peer_.Send(Cat(GetParam().before, GOOD_FRAME)).Start();
    PacketRecord record;
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    ExpectGoodFrame(record);
    FinishPeer();
}

// A byte that breaks a partial match may itself begin the tag. In HEAH followed by HEAD, the
// second H ends the first attempt and starts another, the third H does the same, and E, A, D
// complete it. A hunt that threw away the breaking byte would miss the frame.
INSTANTIATE_TEST_SUITE_P(Cases, TagHunt,
                         ::testing::Values(HuntCase{"junk", ToBytes("\x01zq\xFF")},
                                           HuntCase{"lone_h", ToBytes("HxHyH")},
                                           HuntCase{"hea_then_other", ToBytes("HEAxHEAH")},
                                           HuntCase{"h_before_head", ToBytes("H")},
                                           HuntCase{"he_before_head", ToBytes("HE")}),
                         test::CaseName());

TEST_F(PacketLinkTest, ATagSplitByShortPausesWithinTheFloorIsStillFound) {
    // The tag arrives as H, then E, then the frame from its third byte on, so the match has to
    // carry over from one wait to the next.
    peer_.Send(ToBytes("H"))
        .Pause(4)
        .Send(ToBytes("E"))
        .Pause(4)
        .Send(Bytes(GOOD_FRAME.begin() + 2, GOOD_FRAME.end()));
    peer_.Start();
    PacketRecord record;
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    ExpectGoodFrame(record);
    FinishPeer();
}

TEST_F(PacketLinkTest, APauseLongerThanTheFloorInsideTheTagLosesTheFrame) {
    // Once the hunt has given up on HE, the rest begins with AD and holds no complete tag, so the
    // call runs out its 400 ms.
    peer_.Send(Bytes(GOOD_FRAME.begin(), GOOD_FRAME.begin() + 2))
        .Pause(TAG_BYTE_WAIT_MS * 5)
        .Send(Bytes(GOOD_FRAME.begin() + 2, GOOD_FRAME.end()))
        .Start();
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 400), RC_NO_PACKET);
    FinishPeer();
    // A broken tag counts as silence and not as a damaged frame, so nothing is reported.
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PacketLinkTest, ATimeOutOfZeroReadsNothing) {
    peer_.Send(GOOD_FRAME).Start();
    FinishPeer();
    // Gives the bytes time to cross the terminal, so that the zero time-out meets a frame that is
    // already there.
    SleepMs(50);
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 0), RC_NO_PACKET);
    // This call finds the whole frame, which shows that the one before took nothing from the
    // queue.
    ASSERT_EQ(session_.link().ReceivePacket(record, 500), RC_SUCCESS);
    ExpectGoodFrame(record);
}

TEST_F(PacketLinkTest, NoFrameInTimeGivesNoPacketWithoutALine) {
    peer_.Start();
    PacketRecord record;
    const std::uint32_t start = TickCount();
    EXPECT_EQ(session_.link().ReceivePacket(record, 200), RC_NO_PACKET);
    // The call must use up its whole time-out on a silent line; an early return would shorten the
    // wait that the caller asked for.
    EXPECT_GE(TicksSince(start), 200u);
    FinishPeer();
    EXPECT_TRUE(Lines().empty());
}

// A frame that came within the time-out counts though the hunting thread was woken after it.
TEST_F(PacketLinkTest, AFrameThatCameInTimeIsFoundByAHuntWokenLate) {
    const auto hunter = [this] {
        PacketRecord record;
        // The sequence is checked as well, so a success with some other content does not pass.
        return session_.link().ReceivePacket(record, 200) == RC_SUCCESS && record.sequence == 3u;
    };
    const auto farEnd = [this] {
        // Writes straight to the master descriptor instead of through the scripted peer, so the
        // frame leaves at the moment the helper calls this.
        ASSERT_EQ(::write(pty_.master(), GOOD_FRAME.data(), GOOD_FRAME.size()),
                  static_cast<ssize_t>(GOOD_FRAME.size()));
    };
    // The 400 given to the helper is twice the hunt's 200 ms. A hunt that looked at the clock
    // before the queue would report no packet here.
    EXPECT_TRUE(test::SucceedsWhenWokenLate(hunter, farEnd, 400));
}

TEST_F(PacketLinkTest, AnAlteredHeaderCrcLeavesTheDataQueuedForTheNextHunt) {
    // The damaged frame carries a whole good frame as its data: the next call finds it.
    Bytes damaged = test::Frame({.type = 1, .sequence = 9, .data = GOOD_FRAME});
    // Byte 18 is the last of the header CRC, so the header's fields stay intact and the CRC alone
    // fails.
    damaged[18] ^= 0x80;
    peer_.Send(damaged).Start();
    PacketRecord record;
    // The refused header costs its own 19 bytes and no more. The data behind it begin with HEAD,
    // so the next hunt matches at once; had the link skipped the announced data, the good frame
    // would be lost.
    EXPECT_EQ(session_.link().ReceivePacket(record, 1000), RC_PACKET_HEAD_CRC);
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    ExpectGoodFrame(record);
    FinishPeer();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Check packet head CRC error!"}));
}

TEST_F(PacketLinkTest, AHeaderThatStopsShortGivesHeadErrorAfterItsBudget) {
    // Twelve bytes are the tag and eight of the fifteen header bytes after it, so the hunt
    // succeeds and the header read runs out of time.
    peer_.Send(Bytes(GOOD_FRAME.begin(), GOOD_FRAME.begin() + 12)).Start();
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 1000), RC_RECEIVE_PACKET_HEAD);
    FinishPeer();
    // Once a tag has been seen, a shortfall is reported with a line, unlike a hunt that never
    // finds a tag.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Receive packet head error!"}));
}

TEST_F(PacketLinkTest, DataThatStopShortGiveDataErrorAndKeepTheHeaderFields) {
    // All five data bytes arrive and two of the four CRC bytes are missing, so a short CRC counts
    // as short data.
    peer_.Send(Bytes(GOOD_FRAME.begin(), GOOD_FRAME.end() - 2)).Start();
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 1000), RC_RECEIVE_PACKET_DATA);
    // The header had passed its CRC before the data were read, so its fields stay in the record
    // after the failure.
    EXPECT_EQ(record.sequence, 3u);
    EXPECT_EQ(record.length, 5u);
    FinishPeer();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Receive packet data error!"}));
}

TEST_F(PacketLinkTest, ADamagedDataCrcGivesDataCrcError) {
    Bytes damaged = GOOD_FRAME;
    // The frame's last byte belongs to the data CRC, so the header passes and the fault appears
    // after all the data have been read.
    damaged.back() ^= 0x01;
    peer_.Send(damaged).Start();
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 1000), RC_PACKET_DATA_CRC);
    FinishPeer();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"\r\n->Error:Check packet data CRC error!"}));
}

TEST_F(PacketLinkTest, ABlankDataFrameArrivesAsTwentySevenBytesAndIsFilledWithFF) {
    const Bytes blank = test::BlankFrame(2, 7, 1028);
    ASSERT_EQ(blank.size(), 27u);
    peer_.Send(blank).Start();
    PacketRecord record;
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    // The record shows the announced length and not what crossed the line: four bytes were sent,
    // and the link wrote the other 1024 as 0xFF.
    EXPECT_EQ(record.length, 1028u);
    EXPECT_EQ(Bytes(record.data, record.data + 4), (Bytes{0, 0, 0, 7}));
    EXPECT_EQ(Bytes(record.data + 4, record.data + 1028), test::Repeat(0xFF, 1024));
    FinishPeer();
}

TEST_F(PacketLinkTest, AStatusFrameWithTheBlankByteSetIsReadAsOrdinary) {
    // Type 3 is a status frame. If its blank byte were obeyed, the link would take four data bytes
    // instead of five and read the CRC one byte too early.
    peer_
        .Send(test::Frame(
            {.type = 3, .blank = 1, .sequence = 3, .data = {0, 0x11, 0x22, 0x33, 0x44}}))
        .Start();
    PacketRecord record;
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    ExpectGoodFrame(record);
    FinishPeer();
}

TEST_F(PacketLinkTest, AnOversizedLengthIsRefusedWithoutReadingTheData) {
    // The refused header's announced data never come; the next frame right behind it is found.
    const Bytes header = test::Frame({.type = 1, .sequence = 3, .data = {}, .lengthField = 2045});
    // Keeps the 19 header bytes and drops the data CRC that the builder appends, so the good frame
    // follows the header directly.
    peer_.Send(Cat(Bytes(header.begin(), header.begin() + 19), GOOD_FRAME)).Start();
    PacketRecord record;
    EXPECT_EQ(session_.link().ReceivePacket(record, 1000), RC_RECEIVE_PACKET_DATA);
    // Had the link tried to read the 2045 bytes, it would have swallowed the good frame and this
    // hunt would find nothing.
    ASSERT_EQ(session_.link().ReceivePacket(record, 1000), RC_SUCCESS);
    ExpectGoodFrame(record);
    FinishPeer();
}

TEST_F(PacketLinkTest, AnAbortedLineEndsTheTagHuntAtOnce) {
    session_.port().Abort();
    EXPECT_TRUE(session_.port().LineDown());
    PacketRecord record{};
    const auto start = TickCount();
    EXPECT_EQ(session_.link().ReceivePacket(record, 2000), RC_NO_PACKET);
    // The hunt was given 2000 ms, so ending within 100 shows that the abort cut the wait short.
    EXPECT_LT(TicksSince(start), 100u);
}

}  // namespace
}  // namespace stb
