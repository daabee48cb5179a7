// What both generations do alike, seen from the host's side of the line: each case is written
// once in the host's own terms (a command accepted, a burn, the chunk report, a dump) and runs
// against a receiver of each generation.
#include <tuple>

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

}  // namespace
}  // namespace stb::test
