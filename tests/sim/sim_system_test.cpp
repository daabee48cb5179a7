// The system's own serial, link and protocol layers against the simulator, both generations:
// handshake, receiver description, an upgrade that leaves the planned flash, a dump equal to the
// flash, the receiver's refusals reaching the system, and exact data over a faulty line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/crc32.h"
#include "link/serial_port.h"
#include "protocol/handshake.h"
#include "protocol/stb_commands.h"
#include "sim/stb_sim.h"
#include "tests/support/generations.h"

namespace stb {
namespace {

using test::BOTH_GENERATIONS;
using test::GenerationName;

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t SN_ID = 0x01FE0100;
constexpr std::uint32_t MAINCODE_ID = 0x02FD0200;
constexpr std::uint32_t RESOURCE_ID = 0x03FC0100;
constexpr std::uint32_t USERDATA_ID = 0x04FB0100;
constexpr std::uint32_t FLASH_BYTES = 0x200000;
// Twice the flash's size, so that the length a dump returns has to come from the receiver and not
// from the buffer.
constexpr std::uint32_t DUMP_CAPACITY = 0x400000;

// Cancel callback for the transfers below; 0 lets them run on.
int NeverCancel() {
    return 0;
}

// Runs its tests once per generation. Start brings the simulator up, opens its device through the
// system's own port and lets the handshake find the generation; from then on the Stb commands work
// through session_, and the simulator's flash is read directly to judge them.
class SystemAgainstSimTest : public ::testing::TestWithParam<sim::Generation> {
  protected:
    void Start(sim::SimOptions options) {
        BuildCrc32Table();
        options.protocol = GetParam();
        sim_ = std::make_unique<sim::StbSim>(options);
        ASSERT_EQ(sim_->Open(), "");
        // Read between Open and Start, while the simulator is not yet serving, so this is the
        // flash before any command.
        before_ = sim_->Flash();
        sim_->Start();
        ASSERT_TRUE(session_.port().OpenDevice(sim_->devicePath(), JOB_BAUD_RATE, JOB_PARITY,
                                               JOB_STOP_BITS));
        // Starts as None, so the comparison below passes only if the handshake itself detected the
        // generation.
        ProtocolGeneration version = ProtocolGeneration::None;
        ASSERT_EQ(StbHandshake(session_, version, nullptr, NeverCancel), RC_SUCCESS);
        EXPECT_EQ(version, IsPacket() ? ProtocolGeneration::Packet : ProtocolGeneration::Echo);
        // The commands depend on the detected generation, so it is set before a test sends the
        // first one.
        session_.SetProtocol(version);
    }

    static sim::SimOptions Options() {
        sim::SimOptions options;
        options.burnRateKiBps = 0;
        return options;
    }

    bool IsPacket() const { return GetParam() == sim::Generation::Packet; }

    // The port is closed while the device behind it still exists. The refusal test also calls this
    // by hand, after which the framework calls it again, so both steps have to bear repeating.
    void TearDown() override {
        session_.port().Close();
        sim_.reset();
    }

    std::unique_ptr<sim::StbSim> sim_;
    Bytes before_;
    ReceiverSession session_;
};

TEST_P(SystemAgainstSimTest, HandshakeAndQueryDescribeTheFactoryFlash) {
    Start(Options());
    std::uint32_t version = 0;
    StbInfo info{};
    ASSERT_EQ(StbQueryInfo(session_, version, info), RC_SUCCESS);
    EXPECT_EQ(info.flashSize, FLASH_BYTES);
    EXPECT_EQ(info.dataDestroyed, 0u);
    ASSERT_EQ(info.chunkCount, 5u);
    EXPECT_EQ(std::strncmp(info.chunks[0].version, "Q5817", 5), 0);
    EXPECT_EQ(info.chunks[1].id, SN_ID);
    EXPECT_STREQ(info.chunks[1].version, sim::FACTORY_HARDWARE_TEXT);
    EXPECT_EQ(info.chunks[2].id, MAINCODE_ID);
    EXPECT_EQ(info.chunks[0].next, 0x10000u);
    EXPECT_EQ(info.chunks[4].next, 0u);
}

TEST_P(SystemAgainstSimTest, AddressMoveDownloadAndBurnLeaveThePlannedFlash) {
    Start(Options());
    constexpr std::uint32_t NEW_MAIN_SPAN = 0xF0000;
    constexpr std::uint32_t NEW_RESOURCE_SPAN = 0x90000;
    Bytes main(NEW_MAIN_SPAN, 0xFF);
    for (std::uint32_t i = 0; i < NEW_MAIN_SPAN / 2; ++i) {
        main[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    int lastDownload = -1;
    int lastBurn = -1;
    ASSERT_EQ(StbSetAddress(session_, 0x10000), RC_SUCCESS);
    ASSERT_EQ(StbMove(session_, SN_ID, 0x10000), RC_SUCCESS);
    ASSERT_EQ(
        StbDownload(
            session_, main.data(), NEW_MAIN_SPAN, [&](int p) { lastDownload = p; }, NeverCancel),
        RC_SUCCESS);
    ASSERT_EQ(StbMove(session_, RESOURCE_ID, NEW_RESOURCE_SPAN), RC_SUCCESS);
    ASSERT_EQ(StbMove(session_, USERDATA_ID, 0), RC_SUCCESS);
    // The size is what progress is measured against: from 0x10000 to 0x1A0000 plus userdata's
    // 0x1100 bytes, so the last call is 100 percent.
    ASSERT_EQ(StbBurn(session_, 0x190000 + 0x1100, [&](int p) { lastBurn = p; }), RC_SUCCESS);
    EXPECT_EQ(lastDownload, 100);
    EXPECT_EQ(lastBurn, 100);

    Bytes expected = before_;
    std::copy(main.begin(), main.end(), expected.begin() + 0x20000);
    std::copy(before_.begin() + 0x120000, before_.begin() + 0x1A0000, expected.begin() + 0x110000);
    // Resource's new span 0x90000 written out in big-endian order, 00 09 00 00, at offset 8 of its
    // header at 0x110000.
    expected[0x110008 + 0] = 0x00;
    expected[0x110008 + 1] = 0x09;
    expected[0x110008 + 2] = 0x00;
    expected[0x110008 + 3] = 0x00;
    std::fill(expected.begin() + 0x190000, expected.begin() + 0x1A0000, 0xFF);
    EXPECT_TRUE(sim_->Flash() == expected);
}

TEST_P(SystemAgainstSimTest, DumpReturnsTheFlashByteForByte) {
    Start(Options());
    Bytes buffer(DUMP_CAPACITY);
    std::int32_t length = 0;
    int last = -1;
    // Start 0 and length 0 ask for the whole flash, as the length returned shows.
    ASSERT_EQ(StbDump(
                  session_, buffer.data(), DUMP_CAPACITY, length, [&](int p) { last = p; },
                  NeverCancel, 0, 0),
              RC_SUCCESS);
    ASSERT_EQ(length, static_cast<std::int32_t>(FLASH_BYTES));
    buffer.resize(FLASH_BYTES);
    EXPECT_TRUE(buffer == before_);
    EXPECT_EQ(last, 100);
}

struct Refusal {
    const char* name;
    std::uint32_t packetCode;  // what the packet generation's refusal gives the system
    std::uint32_t ramSize;
    ResultCode (*run)(ReceiverSession&);
};

// 64 bytes cannot hold even the chunk's 128-byte header.
ResultCode MoveIntoTooSmallASpan(ReceiverSession& session) {
    StbSetAddress(session, 0x10000);
    return StbMove(session, SN_ID, 64);
}
// The size itself is the first offset past the end; the last one inside is 0x1FFFFF.
ResultCode AddressBeyondTheFlash(ReceiverSession& session) {
    return StbSetAddress(session, FLASH_BYTES);
}
// No address is set here, which is the reason for the refusal; the 16 bytes themselves do not
// matter.
ResultCode DownloadBeforeAddress(ReceiverSession& session) {
    const std::uint8_t data[16] = {};
    return StbDownload(session, data, sizeof data, nullptr, NeverCancel);
}
ResultCode MoveOfAnUnknownChunk(ReceiverSession& session) {
    StbSetAddress(session, 0x10000);
    return StbMove(session, 0x12345678, 0);
}
ResultCode BurnOfNothing(ReceiverSession& session) {
    return StbBurn(session, 1024, nullptr);
}
// 8192 bytes go to a receiver whose case sets 4096 bytes of RAM, so the data and not the address
// is refused.
ResultCode DownloadBeyondTheRam(ReceiverSession& session) {
    StbSetAddress(session, 0x10000);
    const Bytes data(8192, 0x5A);
    return StbDownload(session, data.data(), static_cast<std::uint32_t>(data.size()), nullptr,
                       NeverCancel);
}

TEST_P(SystemAgainstSimTest, EveryRefusalReachesTheSystemAsTheReceiversCode) {
    const Refusal refusals[] = {
        {"span too small", STB_PARAMETER_ERROR, 0, MoveIntoTooSmallASpan},
        {"address beyond flash", STB_ADDRESS_OVERFLOW, 0, AddressBeyondTheFlash},
        {"download before address", STB_ADDRESS_NOT_INIT, 0, DownloadBeforeAddress},
        {"unknown chunk", STB_CHUNK_NOT_FOUND, 0, MoveOfAnUnknownChunk},
        {"nothing to burn", STB_NOTHING_TO_BURN, 0, BurnOfNothing},
        {"beyond ram", STB_NOT_ENOUGH_BUFFER, 4096, DownloadBeyondTheRam},
    };
    for (const Refusal& r : refusals) {
        // Each case gets a simulator of its own. With a shared one, the address set by an earlier
        // case would still hold and the download before address would not be refused.
        auto options = Options();
        options.ramSize = r.ramSize;
        Start(options);
        // The echo generation has no codes: a refusal is "E", which the system reports as 10.
        EXPECT_EQ(r.run(session_), IsPacket() ? r.packetCode : RC_TARGET_RETURN_ERROR) << r.name;
        TearDown();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, SystemAgainstSimTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

// Counts trace lines that record a fault, one per line at most. A trace that cannot be opened
// gives 0, which fails the check at the end of the faulty-line test.
int FaultLines(const std::string& trace) {
    std::ifstream in(trace);
    int faults = 0;
    for (std::string line; std::getline(in, line);) {
        faults += line.find(" FAULT ") != std::string::npos ? 1 : 0;
    }
    return faults;
}

class FaultyLineTest : public SystemAgainstSimTest {};

TEST_P(FaultyLineTest, TransferAndDumpEndWithExactDataOverAFaultyLine) {
    auto options = Options();
    // The process id keeps runs at the same time from writing one trace.
    options.traceFile = ::testing::TempDir() + "/faulty_" + std::to_string(::getpid());
    std::string error;
    // The echo generation has no retry for a lost acknowledgement, and a garbled block number is
    // beyond its CRCs: its faults hit the data blocks of the boot loader's filled area.
    ASSERT_TRUE(sim::ParseFaultSettings(
        IsPacket() ? "drop=0.03,corrupt=0.03,seed=7" : "corrupt=0.08,seed=11", options.faults,
        error));
    Start(options);
    // Echo is dumped only up to 0x6000, inside the boot loader's area, packet up to 0x10000.
    const std::uint32_t DUMPED = IsPacket() ? 0x10000 : 0x6000;
    // Only packet writes over the faulty line: 32 KiB go through address, download and burn at
    // 0x10000, and the dump afterwards reads the flash below them.
    if (IsPacket()) {
        Bytes data(0x8000);
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i * 31 + 7);
        }
        ASSERT_EQ(StbSetAddress(session_, 0x10000), RC_SUCCESS);
        ASSERT_EQ(StbDownload(session_, data.data(), static_cast<std::uint32_t>(data.size()),
                              nullptr, NeverCancel),
                  RC_SUCCESS);
        ASSERT_EQ(StbBurn(session_, static_cast<std::uint32_t>(data.size()), nullptr), RC_SUCCESS);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), sim_->Flash().begin() + 0x10000));
    }
    Bytes buffer(DUMP_CAPACITY);
    std::int32_t length = 0;
    ASSERT_EQ(
        StbDump(session_, buffer.data(), DUMP_CAPACITY, length, nullptr, NeverCancel, 0, DUMPED),
        RC_SUCCESS);
    ASSERT_EQ(length, static_cast<std::int32_t>(DUMPED));
    const Bytes flash = sim_->Flash();
    EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + DUMPED, buffer.begin()));
    // Without a single fault in the trace the exact data would prove nothing about recovery.
    EXPECT_GT(FaultLines(options.traceFile), 0);
    std::remove(options.traceFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(Generations, FaultyLineTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb
