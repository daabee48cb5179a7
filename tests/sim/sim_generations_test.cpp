// What both generations do alike, seen from the host's side of the line: each case is written
// once in the host's own terms (a command accepted, a burn, the chunk report, a dump) and runs
// against a receiver of each generation.
#include <string>
#include <tuple>
#include <vector>

#include "tests/sim/echo_host.h"
#include "tests/sim/packet_host.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/generations.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

// A chunk report as a receiver with a bad report gives it: record k with a wrong CRC field.
inline Bytes WithWrongCrcInRecord(Bytes report, std::size_t k) {
    report.at(2 + 128 * k + 12 + 3) ^= 0x01;
    return report;
}

class HostAgainstSim : public SimTest {
  protected:
    void Start(sim::Generation generation) { Start(generation, Options(generation)); }
    void Start(sim::Generation generation, sim::SimOptions options) {
        generation_ = generation;
        StartSim(std::move(options));
    }

    bool IsPacket() const { return generation_ == sim::Generation::Packet; }
    EchoHost Echo() { return EchoHost(*host_); }
    PacketHost Packet() { return PacketHost(*host_); }

    void ExpectAccepted(const std::string& command) {
        if (IsPacket()) {
            Packet().ExpectAccepted(command);
        } else {
            EXPECT_EQ(Echo().Command(command), 'O') << command;
        }
    }

    void Burn() {
        if (IsPacket()) {
            Packet().Burn(true);
        } else {
            Echo().Burn(2000);
        }
    }

    Bytes Report() { return IsPacket() ? Packet().Report() : Echo().Report(); }

    // The echo receiver answers a command it refuses with "E", the packet one with status 1 and
    // its code.
    void ExpectRefused(const std::string& command, std::uint32_t packetCode) {
        if (IsPacket()) {
            std::uint8_t status = 0xFF;
            std::uint32_t value = 0;
            ASSERT_TRUE(host_->Execute(command, status, value)) << command;
            EXPECT_EQ(status, 1) << command;
            EXPECT_EQ(value, packetCode) << command;
        } else {
            EXPECT_EQ(Echo().Command(command), 'E') << command;
        }
    }

    struct RangeDump {
        bool refused = false;
        std::uint32_t announced = 0;
        Bytes bytes;
    };

    // "dump START SIZE" with every block taken. A range the receiver cannot send is refused as
    // its generation refuses one: the echo receiver announces the length -1, the packet one
    // answers its code for an address beyond the flash.
    RangeDump Dump(std::uint32_t start, std::uint32_t size) {
        RangeDump dump;
        if (IsPacket()) {
            PacketHost::Dumped dumped = Packet().Dump(start, size);
            dump.refused = dumped.refusal != 0;
            if (dump.refused) {
                EXPECT_EQ(dumped.refusal, 0x10001u);
            }
            dump.announced = dumped.announced;
            dump.bytes = std::move(dumped.bytes);
        } else {
            dump.bytes = Echo().Dump(start, size, dump.announced);
            dump.refused = dump.announced == 0xFFFFFFFFu;
        }
        return dump;
    }

    sim::Generation generation_ = sim::Generation::Packet;
};

class BothGenerationsTest : public HostAgainstSim,
                            public ::testing::WithParamInterface<sim::Generation> {};

TEST_P(BothGenerationsTest, WithABadReportTheReportAfterABurnListsTheFirstChunkBurntWithAWrongCrc) {
    auto options = Options(GetParam());
    options.flashFaults.wrongReportAfterBurn = true;
    Start(GetParam(), options);
    const Bytes before = Report();
    ASSERT_EQ(before.size(), 2u + 5 * 128);
    EXPECT_EQ(Slice(before, 2 + 128, 128), Slice(before_, CODE_START, 128));
    ExpectAccepted("address 65536\r");
    ExpectAccepted("move " + std::to_string(SN_CHUNK_ID) + " 65536\r");
    Burn();
    EXPECT_TRUE(sim_->Flash() == before_);
    EXPECT_EQ(Report(), WithWrongCrcInRecord(before, 1));  // the serial-number chunk
}

TEST_P(BothGenerationsTest, AWrongDumpLengthIsAnnouncedWhileTheBlocksStayThoseOfTheRealRange) {
    constexpr std::uint32_t FLASH_SIZE = 0x200000;
    auto options = Options(GetParam());
    options.announcedDumpLength = FLASH_SIZE / 2;
    Start(GetParam(), options);
    const RangeDump dump = Dump(0, 0);
    EXPECT_EQ(dump.announced, FLASH_SIZE / 2);
    EXPECT_TRUE(dump.bytes == Slice(before_, 0, FLASH_SIZE / 2));
    // The receiver still holds the rest of its range, and no more: the echo one goes on with
    // its next block, the packet one answers for blocks up to the flash's end.
    if (IsPacket()) {
        for (const std::uint32_t k :
             {FLASH_SIZE / 2 / PACKET_BLOCK + 1, FLASH_SIZE / PACKET_BLOCK + 1}) {
            host_->SendFrame(T_REQUEST, Be32(k));
            HostFrame reply;
            ASSERT_TRUE(host_->ReceiveFrame(reply));
            EXPECT_EQ(reply.type, k <= FLASH_SIZE / PACKET_BLOCK ? T_DATA : T_STATUS)
                << "block " << k;
        }
    } else {
        std::uint32_t k = 0;
        Bytes bytes;
        bool blank = false;
        ASSERT_TRUE(Echo().ReadDumpBlock(k, bytes, blank));
        EXPECT_EQ(k, FLASH_SIZE / 2 / ECHO_BLOCK);
    }
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, BothGenerationsTest,
                         ::testing::ValuesIn(BOTH_GENERATIONS), GenerationName);

// "dump START SIZE" on the 2 MiB factory flash; expectedBytes 0: refused as reaching past the
// flash.
struct DumpRangeCase {
    const char* name;
    std::uint32_t start;
    std::uint32_t size;
    std::uint32_t expectedBytes;
};

const DumpRangeCase DUMP_RANGE_CASES[] = {
    {"whole_flash", 0, 0, 0x200000},
    {"unaligned_start_and_size", 1000, 3000, 3000},
    {"to_the_end_from_an_unaligned_start", 0x1FFF00 - 7, 0, 0x100 + 7},
    {"last_block", 0x1FFC00, 1024, 1024},
    {"across_a_chunk_boundary", 0x0FFF00 + 0x20000, 0x20000 + 16, 0x20000 + 16},
    {"short_last_block", 0x10000, 2048 + 12, 2048 + 12},
    {"start_at_the_flash_end", 0x200000, 0, 0},
    {"size_past_the_flash_end", 0x1FFFFF, 2, 0},
    {"size_wrapping_around", 16, 0xFFFFFFF8u, 0},
};

class DumpRangeTest
    : public HostAgainstSim,
      public ::testing::WithParamInterface<std::tuple<sim::Generation, DumpRangeCase>> {};

TEST_P(DumpRangeTest, ADumpOfAnyRangeInsideTheFlashReturnsThoseBytesAndOneBeyondIsRefused) {
    const auto& [generation, c] = GetParam();
    Start(generation);
    const RangeDump dump = Dump(c.start, c.size);
    EXPECT_EQ(dump.refused, c.expectedBytes == 0);
    if (!dump.refused) {
        EXPECT_EQ(dump.announced, c.expectedBytes);
    }
    EXPECT_TRUE(dump.bytes == Slice(before_, c.start, c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Ranges, DumpRangeTest,
                         ::testing::Combine(::testing::ValuesIn(BOTH_GENERATIONS),
                                            ::testing::ValuesIn(DUMP_RANGE_CASES)),
                         GenerationAndCaseName());

// A command the receiver refuses, after commands it accepts; each generation's words.
struct RefusalCase {
    const char* name;
    sim::Generation generation;
    std::vector<std::string> before;  // accepted first
    std::string command;
    std::uint32_t packetCode = 0;
    std::uint32_t ramSize = 0;
};

constexpr sim::Generation ECHO = sim::Generation::Echo;
constexpr sim::Generation PACKET = sim::Generation::Packet;

const RefusalCase REFUSAL_CASES[] = {
    {"Echo_unknown_command", ECHO, {}, "frobnicate\r"},
    {"Echo_address_beyond_flash", ECHO, {}, "address 2097152\r"},
    {"Echo_transfer_before_address", ECHO, {}, "transferraw 16\r"},
    {"Echo_move_of_an_unknown_chunk", ECHO, {"address 65536\r"}, "move 7 0\r"},
    {"Echo_burn_with_nothing_assembled", ECHO, {}, "burn\r"},
    {"Packet_unknown_command", PACKET, {}, "frobnicate\r", 0x10000},
    {"Packet_bad_argument", PACKET, {}, "address twelve\r", 0x10000},
    {"Packet_negative_transfer", PACKET, {"address 65536\r"}, "transfer -5\r", 0x10000},
    {"Packet_move_into_too_small_a_span",
     PACKET,
     {"address 65536\r"},
     "move 33423616 64\r",
     0x10000},
    {"Packet_address_beyond_flash", PACKET, {}, "address 2097152\r", 0x10001},
    {"Packet_transfer_past_the_flash_end",
     PACKET,
     {"address 2093056\r"},
     "transfer 8192\r",
     0x10001},
    {"Packet_transfer_before_address", PACKET, {}, "transfer 16\r", 0x10002},
    {"Packet_move_before_address", PACKET, {}, "move 33423616 65536\r", 0x10002},
    {"Packet_move_of_an_unknown_chunk", PACKET, {"address 65536\r"}, "move 1234 0\r", 0x10003},
    {"Packet_burn_with_nothing_assembled", PACKET, {}, "burn\r", 0x10004},
    {"Packet_burn_after_address_only", PACKET, {"address 65536\r"}, "burn\r", 0x10004},
    {"Packet_transfer_beyond_ram", PACKET, {"address 65536\r"}, "transfer 8192\r", 0x10005, 4096},
    {"Packet_dump_beyond_flash", PACKET, {}, "dump 2097152 0\r", 0x10001},
};

class RefusalTest : public HostAgainstSim, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusedCommandIsAnsweredAsItsGenerationRefuses) {
    const RefusalCase& c = GetParam();
    auto options = Options(c.generation);
    options.ramSize = c.ramSize;
    Start(c.generation, options);
    for (const auto& command : c.before) {
        ExpectAccepted(command);
    }
    ExpectRefused(c.command, c.packetCode);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         test::CaseName());

}  // namespace
}  // namespace stb::test
