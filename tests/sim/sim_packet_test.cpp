// The packet generation's own ways against raw host frames: queries, the upgrade commands
// producing the planned flash, the dump, and how retries and damaged frames are answered. What
// both generations do alike runs for each in sim_generations_test.cpp.
#include <chrono>
#include <optional>

#include "tests/sim/packet_host.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/named_cases.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

constexpr std::uint32_t FLASH_SIZE = 0x200000;

// The tests drive the simulated receiver on two levels: packet_ sends a command and checks its
// acceptance in one call, while host_ sends raw frames whose sequence, retry number or bytes a
// test sets itself. before_ is the flash ahead of the test's commands, and expected flashes are
// built from it.
class PacketSimTest : public SimTest {
  protected:
    // StartSim has to run first, since host_ is dereferenced to build packet_. A second Start in
    // the same test replaces packet_ as well, so it is bound to the new host line.
    void Start(sim::SimOptions options = Options(sim::Generation::Packet)) {
        StartSim(std::move(options));
        packet_.emplace(*host_);
    }

    std::uint32_t Word(const Bytes& flash, std::size_t at) { return ReadBe32(flash.data() + at); }

    std::optional<PacketHost> packet_;
};

TEST_F(PacketSimTest, VersionIsADataFrameNumberedZeroWithAWordAnsweringTheCommandsSequence) {
    Start();
    host_->SendCommand("version\r");
    HostFrame reply;
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.type, T_DATA);
    EXPECT_EQ(reply.sequence, host_->sequence());
    EXPECT_EQ(reply.retry, 0);
    ASSERT_EQ(reply.data.size(), 8u);
    EXPECT_EQ(reply.Number(), 0u);
    EXPECT_TRUE(reply.dataCrcOk);
}

struct ReportCase {
    const char* name;
    std::uint32_t flashBytes;
    // -1 leaves the id to the simulator, which picks it by flash size: 5 for 2 MiB and 17 for 4
    // MiB in the cases below. A given id such as 33 is reported as it stands.
    int flashId;
    bool damaged;
    std::uint8_t expectedId;
};

class ChunkReportTest : public PacketSimTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ChunkReportTest, ChunkReportHoldsFlashIdDamageFlagAndEveryHeaderOfTheChain) {
    const ReportCase& c = GetParam();
    auto options = Options(sim::Generation::Packet);
    options.factory.size = c.flashBytes;
    options.flashId = c.flashId;
    options.damaged = c.damaged;
    Start(options);
    host_->SendCommand("chunk\r");
    HostFrame reply;
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    ASSERT_EQ(reply.type, T_DATA);
    const Bytes report(reply.data.begin() + 4, reply.data.end());
    ASSERT_EQ(report.size(), 2u + 5 * 128);
    EXPECT_EQ(report[0], c.expectedId);
    EXPECT_EQ(report[1], c.damaged ? 1 : 0);
    // Records follow the chain from offset 0 and are the flash's headers byte for byte.
    std::size_t offset = 0;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(Bytes(report.begin() + 2 + 128 * k, report.begin() + 2 + 128 * (k + 1)),
                  Slice(before_, offset, 128))
            << "record " << k;
        // The word at offset 8 of a header is the distance to the next header, not an address,
        // hence the sum. In the 2 MiB flash the first one holds 0x10000, which leads to the
        // serial-number chunk there.
        offset += Word(before_, offset + 8);
    }
    EXPECT_EQ(ReadBe32(report.data() + 2 + 128 * 4 + 8), 0u);  // the last chunk's next
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(report.data() + 2 + 32), 5), "Q5817");
    EXPECT_EQ(ReadBe32(report.data() + 2 + 128), SN_CHUNK_ID);
    EXPECT_STREQ(reinterpret_cast<const char*>(report.data() + 2 + 128 + 32),
                 sim::FACTORY_HARDWARE_TEXT);
}

INSTANTIATE_TEST_SUITE_P(
    Flashes, ChunkReportTest,
    ::testing::Values(ReportCase{"two_mib_default_id", 0x200000, -1, false, 5},
                      ReportCase{"four_mib_default_id", 0x400000, -1, false, 17},
                      ReportCase{"given_id_and_damaged", 0x200000, 33, true, 33}),
    test::CaseName());

// The new contents are gathered by address, move and transfer before one burn writes them from
// 0x10000 on. Maincode stays at 0x20000 and ends 64 KiB earlier, so resource moves from 0x120000
// to 0x110000; its larger span makes userdata land on 0x1A0000 again, as 0x110000 + 0x90000 shows.
TEST_F(PacketSimTest, AddressMoveTransferAndBurnLeaveThePlannedFlash) {
    Start();
    // New layout: maincode shrinks by 64 KiB, resource grows by as much, userdata stays.
    constexpr std::uint32_t NEW_MAIN_SPAN = 0xF0000;
    constexpr std::uint32_t NEW_RESOURCE_SPAN = 0x90000;
    Bytes main(NEW_MAIN_SPAN, 0xFF);
    for (std::uint32_t i = 0; i < NEW_MAIN_SPAN / 2; ++i) {
        main[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const Bytes id = Be32(MAINCODE_ID);
    const Bytes next = Be32(NEW_MAIN_SPAN);
    std::copy(id.begin(), id.end(), main.begin());
    std::copy(next.begin(), next.end(), main.begin() + 8);

    packet_->ExpectAccepted("address 65536\r");
    // Each command continues where the last one ended, so the order of moves and download is the
    // order in the flash. The number given is the span up to the next chunk, and 0 goes with the
    // last chunk.
    packet_->ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    packet_->Download(main);
    packet_->ExpectAccepted("move " + std::to_string(RESOURCE_ID) + " " +
                            std::to_string(NEW_RESOURCE_SPAN) + "\r");
    packet_->ExpectAccepted("move " + std::to_string(USERDATA_ID) + " 0\r");
    const auto reports = packet_->Burn(true);
    ASSERT_FALSE(reports.empty());

    Bytes expected = before_;
    std::copy(main.begin(), main.end(), expected.begin() + 0x20000);
    std::copy(before_.begin() + 0x120000, before_.begin() + 0x1A0000, expected.begin() + 0x110000);
    const Bytes resourceNext = Be32(NEW_RESOURCE_SPAN);
    std::copy(resourceNext.begin(), resourceNext.end(), expected.begin() + 0x110008);
    // Only the old span of 0x80000 bytes is copied, up to 0x190000; the 64 KiB that resource
    // gained must be left erased.
    std::fill(expected.begin() + 0x190000, expected.begin() + 0x1A0000, 0xFF);
    const Bytes flash = sim_->Flash();
    ASSERT_EQ(flash.size(), expected.size());
    EXPECT_TRUE(flash == expected);
    // The last report counts from the burn's start at 0x10000, so userdata at 0x1A0000 has
    // 0x190000 bytes before it. Of userdata only 16 bytes plus the length in its header's second
    // word are counted, and the division drops a part of a KiB.
    const std::uint32_t userdataUsed = 16 + Word(before_, 0x1A0000 + 4);
    EXPECT_EQ(reports.back(), static_cast<int>((0x190000 + userdataUsed) / 1024));
    EXPECT_EQ(sim_->burnCount(), 1);
}

TEST_F(PacketSimTest, BurnEndsWithTheEndChosenAndReportsKibibytesWhileItRuns) {
    for (const auto end : {sim::BurnEnd::Status3, sim::BurnEnd::F}) {
        auto options = Options(sim::Generation::Packet);
        options.burnEnd = end;
        options.burnRateKiBps = 2048;  // about half a second: reports on the way
        Start(options);
        packet_->ExpectAccepted("address 65536\r");
        packet_->ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
        // Serial number and maincode together are 65536 + 1048576 bytes, which is the 1088 KiB
        // expected of the last report.
        packet_->ExpectAccepted("move " + std::to_string(MAINCODE_ID) + " 1048576\r");
        const auto reports = packet_->Burn(end == sim::BurnEnd::Status3);
        ASSERT_GE(reports.size(), 2u);
        EXPECT_LT(reports.front(), reports.back());
        EXPECT_EQ(reports.back(), 1088);
        // Ends this round's simulator so that the next can start in the same test. The framework
        // calls TearDown once more after the body, so it has to bear repeating.
        TearDown();
    }
}

TEST_F(PacketSimTest, BurnSentAgainWhileBurningIsAnsweredPendingAndAfterwardsExecuted) {
    auto options = Options(sim::Generation::Packet);
    options.burnRateKiBps = 64;  // one second for 64 KiB
    Start(options);
    packet_->ExpectAccepted("address 65536\r");
    packet_->ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    packet_->ExpectAccepted("burn\r");
    const std::uint32_t burnSequence = host_->sequence();
    host_->SetSequence(burnSequence, 1);
    host_->SendFrame(T_COMMAND, ToBytes("burn\r"));
    bool sawPending = false;
    bool ended = false;
    // Progress reports and the pending status share the line, so frames are read until status 3
    // comes, and the pending one is only noted. A quiet line ends the test through the assertion
    // after 3 seconds.
    while (!ended) {
        HostFrame reply;
        ASSERT_TRUE(host_->ReceiveFrame(reply, 3000));
        sawPending |= reply.type == T_STATUS && reply.Status() == 2;
        ended = reply.type == T_STATUS && reply.Status() == 3;
    }
    EXPECT_TRUE(sawPending);
    host_->SetSequence(burnSequence, 2);
    host_->SendFrame(T_COMMAND, ToBytes("burn\r"));
    HostFrame reply;
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.type, T_STATUS);
    EXPECT_EQ(reply.Status(), 3);
}

TEST_F(PacketSimTest, ARepeatedCommandIsAnsweredAgainWithoutBeingCarriedOutTwice) {
    Start();
    packet_->ExpectAccepted("address 65536\r");
    packet_->ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    // With the sequence kept and the retry number raised, this is the same move once more. If it
    // were carried out again, a second 64 KiB copy would follow at 0x20000 and the burn would
    // overwrite maincode's start.
    host_->SetSequence(host_->sequence(), 1);
    host_->SendFrame(T_COMMAND, ToBytes("move " + std::to_string(SN_CHUNK_ID) + " 65536\r"));
    HostFrame again;
    ASSERT_TRUE(host_->ReceiveFrame(again));
    EXPECT_EQ(again.Status(), 0);
    packet_->Burn(true);
    // One copy of the serial-number chunk only: the maincode header behind it is untouched.
    EXPECT_TRUE(sim_->Flash() == before_);
}

TEST_F(PacketSimTest, DumpReturnsTheFlashWithErasedBlocksAsBlankFrames) {
    Start();
    const PacketHost::Dumped dump = packet_->Dump();
    EXPECT_EQ(dump.announced, FLASH_SIZE);
    EXPECT_TRUE(dump.bytes == before_);
    EXPECT_GT(dump.blankFrames, 100);
    host_->SendFrame(T_REQUEST, Be32(FLASH_SIZE / PACKET_BLOCK + 1));
    HostFrame past;
    ASSERT_TRUE(host_->ReceiveFrame(past));
    EXPECT_EQ(past.type, T_STATUS);
    EXPECT_EQ(past.Status(), 3);
}

TEST_F(PacketSimTest, AHostAbortEndsTheDump) {
    Start();
    packet_->ExpectAccepted("dump 0 0\r");
    // Status 4 with a zero value is the host's abort. After it even a request for block 0 gets no
    // reply, and that silence for 300 ms is what the test wants.
    host_->SendFrame(T_STATUS, Bytes{4, 0, 0, 0, 0});
    host_->SendFrame(T_REQUEST, Be32(0));
    HostFrame reply;
    EXPECT_FALSE(host_->ReceiveFrame(reply, 300));
}

TEST_F(PacketSimTest, ADownloadBlockWithABadDataCrcIsAnsweredWithTheLastBlockHeld) {
    Start();
    packet_->ExpectAccepted("address 65536\r");
    packet_->ExpectAccepted("transfer 2048\r");
    Bytes first = Be32(1);
    first.resize(4 + PACKET_BLOCK, 0x11);
    host_->SendFrame(T_DATA, first);
    HostFrame reply;
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.StatusValue(), 1u);

    Bytes second = Be32(2);
    second.resize(4 + PACKET_BLOCK, 0x22);
    Bytes damaged = FrameBytes(T_DATA, host_->sequence(), 0, second);
    // The frame is built with its CRCs first and damaged afterwards. The header takes 19 bytes, so
    // this byte lies in the block behind its number: 0x22 becomes 0x62, the header still checks
    // and the data does not.
    damaged[19 + 100] ^= 0x40;
    host_->Write(damaged);
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.type, T_STATUS);
    EXPECT_EQ(reply.Status(), 0);
    EXPECT_EQ(reply.StatusValue(), 1u);

    // Asked about blocks, it names the block when it holds it, else the last one held.
    host_->SendFrame(T_REQUEST, Be32(2));
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.StatusValue(), 1u);
    host_->SendFrame(T_REQUEST, Be32(1));
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.StatusValue(), 1u);
    host_->SendFrame(T_DATA, second);
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.StatusValue(), 2u);
}

TEST_F(PacketSimTest, ABadCellKeepsOneBitWrongAfterEveryBurnOverItWhileEveryBurnSucceeds) {
    constexpr std::uint32_t CELL = CODE_START + 0x345;  // inside the serial-number chunk's room
    constexpr std::uint32_t UNBURNT_CELL = 0x30000;     // inside maincode, never burnt here
    auto options = Options(sim::Generation::Packet);
    options.flashFaults.badCells = {CELL, UNBURNT_CELL};
    Start(options);
    for (std::uint8_t fill : {0x5A, 0xC3}) {
        const Bytes room(0x10000, fill);
        packet_->ExpectAccepted("address 65536\r");
        packet_->Download(room);
        packet_->Burn(true);
        Bytes expected = before_;
        std::copy(room.begin(), room.end(), expected.begin() + CODE_START);
        // The cell differs from whatever was burnt by this one bit, so the flip is relative to the
        // fill. UNBURNT_CELL is listed as bad too, yet must read as in before_ because no burn
        // here reaches 0x30000.
        expected[CELL] ^= sim::BAD_CELL_BIT;
        EXPECT_TRUE(sim_->Flash() == expected) << "burn of " << int{fill};
    }
    EXPECT_EQ(sim_->burnCount(), 2);
}

TEST_F(PacketSimTest, ABoxOfABenchRunsItsFirmwareAfterRebootUntilTheNextBoxComesOnFresh) {
    auto options = Options(sim::Generation::Packet);
    options.nextBoxAfterMs = 700;
    Start(options);
    packet_->ExpectAccepted("address 65536\r");
    packet_->Download(Bytes(0x10000, 0x77));
    packet_->Burn(true);
    // Makes sure that the burn changed the flash, or the later match with before_ would not prove
    // a fresh box.
    ASSERT_FALSE(sim_->Flash() == before_);
    packet_->ExpectAccepted("reboot\r");
    const auto rebooted = std::chrono::steady_clock::now();
    EXPECT_TRUE(host_->Handshake().empty());  // the firmware echoes nothing
    ASSERT_EQ(host_->HandshakeWithin(5000).size(), 18u);
    EXPECT_GE(std::chrono::steady_clock::now() - rebooted, std::chrono::milliseconds(700));
    EXPECT_EQ(sim_->boxCount(), 2);
    EXPECT_TRUE(sim_->Flash() == before_);
    EXPECT_TRUE(packet_->Dump().bytes == before_);
}

}  // namespace
}  // namespace stb::test
