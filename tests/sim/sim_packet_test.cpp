// The packet generation against raw host frames: queries, the upgrade commands producing the
// planned flash, the dump, the refusals, and how retries and damaged frames are answered.
#include <chrono>
#include <cstring>

#include "tests/sim/sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t BLOCK = 1024;
constexpr std::uint32_t FLASH_SIZE = 0x200000;

class PacketSimTest : public SimTest {
  protected:
    void Start(sim::SimOptions options = Options(sim::Generation::Packet)) {
        StartSim(std::move(options));
    }

    void ExpectAccepted(const std::string& command) {
        std::uint8_t status = 0xFF;
        std::uint32_t value = 0;
        ASSERT_TRUE(host_->Execute(command, status, value)) << command;
        EXPECT_EQ(status, 0) << command << " value " << value;
    }

    void Download(const Bytes& data) {
        ExpectAccepted("transfer " + std::to_string(data.size()) + "\r");
        for (std::uint32_t at = 0, block = 1; at < data.size(); at += BLOCK, ++block) {
            Bytes packet = Be32(block);
            const auto end = std::min<std::size_t>(at + BLOCK, data.size());
            packet.insert(packet.end(), data.begin() + at, data.begin() + static_cast<long>(end));
            host_->SendFrame(T_DATA, packet);
            HostFrame reply;
            ASSERT_TRUE(host_->ReceiveFrame(reply));
            ASSERT_EQ(reply.type, T_STATUS);
            ASSERT_EQ(reply.Status(), 0);
            ASSERT_EQ(reply.StatusValue(), block);
        }
    }

    // Burns and returns the KiB figures of the "B" reports; ends on status 3 or "F".
    std::vector<int> Burn(bool expectStatusEnd) {
        ExpectAccepted("burn\r");
        std::vector<int> reports;
        for (;;) {
            HostFrame reply;
            if (!host_->ReceiveFrame(reply, 5000)) {
                ADD_FAILURE() << "burn never ended";
                return reports;
            }
            EXPECT_EQ(reply.sequence, host_->sequence());
            if (reply.type == T_STATUS) {
                EXPECT_TRUE(expectStatusEnd);
                EXPECT_EQ(reply.Status(), 3);
                return reports;
            }
            EXPECT_EQ(reply.type, T_DATA);
            const char kind = static_cast<char>(reply.data.at(4));
            if (kind == 'F') {
                EXPECT_FALSE(expectStatusEnd);
                return reports;
            }
            EXPECT_EQ(kind, 'B');
            reports.push_back(
                std::stoi(std::string(reply.data.begin() + 5, reply.data.begin() + 9)));
        }
    }

    struct HostDump {
        std::uint32_t announced = 0;  // the length block 0 announced
        Bytes bytes;                  // blocks 1 on up to that length, blank ones filled with 0xFF
        int blankFrames = 0;
    };

    HostDump Dump(std::uint32_t start = 0, std::uint32_t size = 0) {
        HostDump dump;
        ExpectAccepted("dump " + std::to_string(start) + " " + std::to_string(size) + "\r");
        host_->SendFrame(T_REQUEST, Be32(0));
        HostFrame announce;
        EXPECT_TRUE(host_->ReceiveFrame(announce));
        EXPECT_EQ(announce.type, T_DATA);
        EXPECT_EQ(announce.Number(), 0u);
        dump.announced = ReadBe32(announce.data.data() + 4);
        for (std::uint32_t k = 1; dump.bytes.size() < dump.announced; ++k) {
            host_->SendFrame(T_REQUEST, Be32(k));
            HostFrame block;
            if (!host_->ReceiveFrame(block) || block.type != T_DATA || block.Number() != k ||
                !block.dataCrcOk) {
                ADD_FAILURE() << "dump block " << k;
                return dump;
            }
            if (block.blank != 0) {
                ++dump.blankFrames;
                dump.bytes.insert(dump.bytes.end(), block.length - 4, 0xFF);
            } else {
                dump.bytes.insert(dump.bytes.end(), block.data.begin() + 4, block.data.end());
            }
        }
        return dump;
    }

    // The chunk report: flash id, damage flag and the records.
    Bytes Report() {
        host_->SendCommand("chunk\r");
        HostFrame reply;
        EXPECT_TRUE(host_->ReceiveFrame(reply));
        EXPECT_EQ(reply.type, T_DATA);
        return reply.data.size() < 4 ? Bytes{} : Bytes(reply.data.begin() + 4, reply.data.end());
    }

    std::uint32_t Word(const Bytes& flash, std::size_t at) { return ReadBe32(flash.data() + at); }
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
    [](const auto& info) { return std::string(info.param.name); });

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

    ExpectAccepted("address 65536\r");
    ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    Download(main);
    ExpectAccepted("move " + std::to_string(RESOURCE_ID) + " " + std::to_string(NEW_RESOURCE_SPAN) +
                   "\r");
    ExpectAccepted("move " + std::to_string(USERDATA_ID) + " 0\r");
    const auto reports = Burn(true);
    ASSERT_FALSE(reports.empty());

    Bytes expected = before_;
    std::copy(main.begin(), main.end(), expected.begin() + 0x20000);
    std::copy(before_.begin() + 0x120000, before_.begin() + 0x1A0000, expected.begin() + 0x110000);
    const Bytes resourceNext = Be32(NEW_RESOURCE_SPAN);
    std::copy(resourceNext.begin(), resourceNext.end(), expected.begin() + 0x110008);
    std::fill(expected.begin() + 0x190000, expected.begin() + 0x1A0000, 0xFF);
    const Bytes flash = sim_->Flash();
    ASSERT_EQ(flash.size(), expected.size());
    EXPECT_TRUE(flash == expected);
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
        ExpectAccepted("address 65536\r");
        ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
        ExpectAccepted("move " + std::to_string(MAINCODE_ID) + " 1048576\r");
        const auto reports = Burn(end == sim::BurnEnd::Status3);
        ASSERT_GE(reports.size(), 2u);
        EXPECT_LT(reports.front(), reports.back());
        EXPECT_EQ(reports.back(), 1088);
        TearDown();
    }
}

TEST_F(PacketSimTest, BurnSentAgainWhileBurningIsAnsweredPendingAndAfterwardsExecuted) {
    auto options = Options(sim::Generation::Packet);
    options.burnRateKiBps = 64;  // one second for 64 KiB
    Start(options);
    ExpectAccepted("address 65536\r");
    ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    ExpectAccepted("burn\r");
    const std::uint32_t burnSequence = host_->sequence();
    host_->SetSequence(burnSequence, 1);
    host_->SendFrame(T_COMMAND, ToBytes("burn\r"));
    bool sawPending = false;
    bool ended = false;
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
    ExpectAccepted("address 65536\r");
    ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    host_->SetSequence(host_->sequence(), 1);
    host_->SendFrame(T_COMMAND, ToBytes("move " + std::to_string(SN_CHUNK_ID) + " 65536\r"));
    HostFrame again;
    ASSERT_TRUE(host_->ReceiveFrame(again));
    EXPECT_EQ(again.Status(), 0);
    Burn(true);
    // One copy of the serial-number chunk only: the maincode header behind it is untouched.
    EXPECT_TRUE(sim_->Flash() == before_);
}

TEST_F(PacketSimTest, DumpReturnsTheFlashWithErasedBlocksAsBlankFrames) {
    Start();
    const HostDump dump = Dump();
    EXPECT_EQ(dump.announced, FLASH_SIZE);
    EXPECT_TRUE(dump.bytes == before_);
    EXPECT_GT(dump.blankFrames, 100);
    host_->SendFrame(T_REQUEST, Be32(FLASH_SIZE / BLOCK + 1));
    HostFrame past;
    ASSERT_TRUE(host_->ReceiveFrame(past));
    EXPECT_EQ(past.type, T_STATUS);
    EXPECT_EQ(past.Status(), 3);
}

TEST_F(PacketSimTest, AHostAbortEndsTheDump) {
    Start();
    ExpectAccepted("dump 0 0\r");
    host_->SendFrame(T_STATUS, Bytes{4, 0, 0, 0, 0});
    host_->SendFrame(T_REQUEST, Be32(0));
    HostFrame reply;
    EXPECT_FALSE(host_->ReceiveFrame(reply, 300));
}

TEST_F(PacketSimTest, ADownloadBlockWithABadDataCrcIsAnsweredWithTheLastBlockHeld) {
    Start();
    ExpectAccepted("address 65536\r");
    ExpectAccepted("transfer 2048\r");
    Bytes first = Be32(1);
    first.resize(4 + BLOCK, 0x11);
    host_->SendFrame(T_DATA, first);
    HostFrame reply;
    ASSERT_TRUE(host_->ReceiveFrame(reply));
    EXPECT_EQ(reply.StatusValue(), 1u);

    Bytes second = Be32(2);
    second.resize(4 + BLOCK, 0x22);
    Bytes damaged = FrameBytes(T_DATA, host_->sequence(), 0, second);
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

class PacketDumpRangeTest : public PacketSimTest,
                            public ::testing::WithParamInterface<DumpRangeCase> {};

TEST_P(PacketDumpRangeTest, ADumpOfAnyRangeInsideTheFlashReturnsThoseBytesAndOneBeyondIsRefused) {
    const DumpRangeCase& c = GetParam();
    Start();
    if (c.expectedBytes == 0) {
        std::uint8_t status = 0xFF;
        std::uint32_t value = 0;
        ASSERT_TRUE(
            host_->Execute("dump " + std::to_string(c.start) + " " + std::to_string(c.size) + "\r",
                           status, value));
        EXPECT_EQ(status, 1);
        EXPECT_EQ(value, 0x10001u);
        return;
    }
    const HostDump dump = Dump(c.start, c.size);
    EXPECT_EQ(dump.announced, c.expectedBytes);
    EXPECT_TRUE(dump.bytes == Slice(before_, c.start, c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Ranges, PacketDumpRangeTest, ::testing::ValuesIn(DUMP_RANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketSimTest, ABadCellKeepsOneBitWrongAfterEveryBurnOverItWhileEveryBurnSucceeds) {
    constexpr std::uint32_t CELL = CODE_START + 0x345;  // inside the serial-number chunk's room
    constexpr std::uint32_t UNBURNT_CELL = 0x30000;     // inside maincode, never burnt here
    auto options = Options(sim::Generation::Packet);
    options.flashFaults.badCells = {CELL, UNBURNT_CELL};
    Start(options);
    for (std::uint8_t fill : {0x5A, 0xC3}) {
        const Bytes room(0x10000, fill);
        ExpectAccepted("address 65536\r");
        Download(room);
        Burn(true);
        Bytes expected = before_;
        std::copy(room.begin(), room.end(), expected.begin() + CODE_START);
        expected[CELL] ^= sim::BAD_CELL_BIT;
        EXPECT_TRUE(sim_->Flash() == expected) << "burn of " << int{fill};
    }
    EXPECT_EQ(sim_->burnCount(), 2);
}

TEST_F(PacketSimTest, WithABadReportTheReportAfterABurnListsTheFirstChunkBurntWithAWrongCrc) {
    auto options = Options(sim::Generation::Packet);
    options.flashFaults.wrongReportAfterBurn = true;
    Start(options);
    const Bytes before = Report();
    ASSERT_EQ(before.size(), 2u + 5 * 128);
    EXPECT_EQ(Slice(before, 2 + 128, 128), Slice(before_, CODE_START, 128));
    ExpectAccepted("address 65536\r");
    ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    Burn(true);
    EXPECT_TRUE(sim_->Flash() == before_);
    EXPECT_EQ(Report(), WithWrongCrcInRecord(before, 1));  // the serial-number chunk
}

TEST_F(PacketSimTest, AWrongDumpLengthIsAnnouncedWhileTheBlocksStayThoseOfTheRealRange) {
    auto options = Options(sim::Generation::Packet);
    options.announcedDumpLength = FLASH_SIZE / 2;
    Start(options);
    const HostDump dump = Dump();
    EXPECT_EQ(dump.announced, FLASH_SIZE / 2);
    EXPECT_TRUE(dump.bytes == Slice(before_, 0, FLASH_SIZE / 2));
    // The receiver still holds the rest of its range, and no more.
    for (const std::uint32_t k : {FLASH_SIZE / 2 / BLOCK + 1, FLASH_SIZE / BLOCK + 1}) {
        host_->SendFrame(T_REQUEST, Be32(k));
        HostFrame reply;
        ASSERT_TRUE(host_->ReceiveFrame(reply));
        EXPECT_EQ(reply.type, k <= FLASH_SIZE / BLOCK ? T_DATA : T_STATUS) << "block " << k;
    }
}

TEST_F(PacketSimTest, ABoxOfABenchRunsItsFirmwareAfterRebootUntilTheNextBoxComesOnFresh) {
    auto options = Options(sim::Generation::Packet);
    options.nextBoxAfterMs = 700;
    Start(options);
    ExpectAccepted("address 65536\r");
    Download(Bytes(0x10000, 0x77));
    Burn(true);
    ASSERT_FALSE(sim_->Flash() == before_);
    ExpectAccepted("reboot\r");
    const auto rebooted = std::chrono::steady_clock::now();
    EXPECT_TRUE(host_->Handshake().empty());  // the firmware echoes nothing
    ASSERT_EQ(host_->HandshakeWithin(5000).size(), 18u);
    EXPECT_GE(std::chrono::steady_clock::now() - rebooted, std::chrono::milliseconds(700));
    EXPECT_EQ(sim_->boxCount(), 2);
    EXPECT_TRUE(sim_->Flash() == before_);
    EXPECT_TRUE(Dump().bytes == before_);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> before;  // accepted first
    std::string command;
    std::uint32_t code;
    std::uint32_t ramSize;
};

class RefusalTest : public PacketSimTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusedCommandIsAnsweredWithStatusOneAndTheReceiversCode) {
    const RefusalCase& c = GetParam();
    auto options = Options(sim::Generation::Packet);
    options.ramSize = c.ramSize;
    Start(options);
    for (const auto& command : c.before) {
        ExpectAccepted(command);
    }
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    ASSERT_TRUE(host_->Execute(c.command, status, value));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(value, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RefusalTest,
    ::testing::Values(
        RefusalCase{"unknown_command", {}, "frobnicate\r", 0x10000, 0},
        RefusalCase{"bad_argument", {}, "address twelve\r", 0x10000, 0},
        RefusalCase{"negative_transfer", {"address 65536\r"}, "transfer -5\r", 0x10000, 0},
        RefusalCase{
            "move_into_too_small_a_span", {"address 65536\r"}, "move 33423616 64\r", 0x10000, 0},
        RefusalCase{"address_beyond_flash", {}, "address 2097152\r", 0x10001, 0},
        RefusalCase{
            "transfer_past_the_flash_end", {"address 2093056\r"}, "transfer 8192\r", 0x10001, 0},
        RefusalCase{"transfer_before_address", {}, "transfer 16\r", 0x10002, 0},
        RefusalCase{"move_before_address", {}, "move 33423616 65536\r", 0x10002, 0},
        RefusalCase{"move_of_an_unknown_chunk", {"address 65536\r"}, "move 1234 0\r", 0x10003, 0},
        RefusalCase{"burn_with_nothing_assembled", {}, "burn\r", 0x10004, 0},
        RefusalCase{"burn_after_address_only", {"address 65536\r"}, "burn\r", 0x10004, 0},
        RefusalCase{"transfer_beyond_ram", {"address 65536\r"}, "transfer 8192\r", 0x10005, 4096},
        RefusalCase{"dump_beyond_flash", {}, "dump 2097152 0\r", 0x10001, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stb::test
