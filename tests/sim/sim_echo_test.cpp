// The echo generation's own ways against raw host bytes: the "version -r" report, the upgrade
// commands producing the planned flash, the CRC-checked blocks both ways. What both generations
// do alike runs for each in sim_generations_test.cpp.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "tests/sim/echo_host.h"
#include "tests/sim/sim_fixture.h"

namespace stb::test {
namespace {

class EchoSimTest : public SimTest {
  protected:
    void Start(sim::SimOptions options = Options(sim::Generation::Echo)) {
        StartSim(std::move(options));
        echo_.emplace(*host_);
    }

    // Sends the dump command and reads the length the receiver announces (0 when none came).
    std::uint32_t AnnouncedLengthOf(const std::string& command) {
        EXPECT_TRUE(host_->SendEchoed(command));
        Bytes length;
        if (!host_->Read(length, 4, 1000)) {
            ADD_FAILURE() << "no dump length";
            return 0;
        }
        return ReadBe32(length.data());
    }

    std::optional<EchoHost> echo_;
};

TEST_F(EchoSimTest, VersionReportIsMarkerLengthChunkReportAndItsCrc) {
    Start();
    ASSERT_TRUE(host_->SendEchoed("version -r\r"));
    Bytes head;
    ASSERT_TRUE(host_->Read(head, 4, 1000));
    const std::uint32_t marker = (head[0] << 8) | head[1];
    EXPECT_GE(marker, 0xB721u);
    EXPECT_EQ(marker >> 8, 0xB7u);
    const std::size_t length = (head[2] << 8) | head[3];
    ASSERT_EQ(length, 2u + 5 * 128);
    Bytes report;
    ASSERT_TRUE(host_->Read(report, length + 4, 1000));
    const std::uint32_t crc = ReadBe32(report.data() + length);
    report.resize(length);
    EXPECT_EQ(crc, EchoHost::Crc(report));
    EXPECT_EQ(report[0], 5);
    EXPECT_EQ(report[1], 0);
    EXPECT_EQ(Bytes(report.begin() + 2, report.begin() + 130), Slice(before_, 0, 128));
    EXPECT_EQ(ReadBe32(report.data() + 130), SN_CHUNK_ID);
}

TEST_F(EchoSimTest, AddressMoveTransferrawAndBurnLeaveThePlannedFlash) {
    Start();
    // Rewrite the serial-number chunk's room with new bytes; keep maincode and the rest.
    Bytes sn(0x10000, 0xFF);
    for (std::size_t i = 0; i < 3000; ++i) {
        sn[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    }
    ASSERT_EQ(echo_->Command("address 65536\r"), 'O');
    echo_->Download(sn);
    ASSERT_EQ(echo_->Command("move " + std::to_string(MAINCODE_ID) + " 1048576\r"), 'O');
    ASSERT_EQ(echo_->Command("burn\r"), 'O');
    Bytes tail;
    ASSERT_TRUE(host_->Read(tail, 8, 3000));
    EXPECT_EQ(tail, ToBytes("B1088\r\nF"));

    Bytes expected = before_;
    std::copy(sn.begin(), sn.end(), expected.begin() + 0x10000);
    EXPECT_TRUE(sim_->Flash() == expected);
}

TEST_F(EchoSimTest, ADownloadBlockWithAWrongCrcIsRefusedAndTheResentOneTaken) {
    Start();
    ASSERT_EQ(echo_->Command("address 65536\r"), 'O');
    ASSERT_EQ(echo_->Command("transferraw 1500\r"), 'O');
    Bytes first(ECHO_BLOCK, 0x33);
    Bytes damaged = first;
    const Bytes crc = Be32(EchoHost::Crc(first));
    damaged.insert(damaged.end(), crc.begin(), crc.end());
    damaged[10] ^= 0x01;
    host_->Write(damaged);
    Bytes answer;
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[0], 'E');
    echo_->SendBlock(first);
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[1], 'O');
    echo_->SendBlock(Bytes(1500 - ECHO_BLOCK, 0x44));
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[2], 'O');
}

TEST_F(EchoSimTest, DumpSendsEveryBlockWithBlankOnesMarkedAndRepeatsARefusedBlock) {
    Start();
    const std::uint32_t total = AnnouncedLengthOf("dump 0 0\r");
    ASSERT_EQ(total, before_.size());
    Bytes dump(total, 0);
    int blanks = 0;
    bool refusedOnce = false;
    for (std::uint32_t expectedK = 0; expectedK < total / ECHO_BLOCK;) {
        std::uint32_t k = 0;
        Bytes bytes;
        bool blank = false;
        ASSERT_TRUE(echo_->ReadDumpBlock(k, bytes, blank)) << "block " << expectedK;
        ASSERT_EQ(k, expectedK);
        if (expectedK == 3 && !refusedOnce) {
            refusedOnce = true;
            host_->Write(EchoHost::DumpAnswer('E', k));
            continue;
        }
        blanks += blank ? 1 : 0;
        std::copy(bytes.begin(), bytes.end(), dump.begin() + k * ECHO_BLOCK);
        host_->Write(EchoHost::DumpAnswer('O', k));
        ++expectedK;
    }
    EXPECT_TRUE(dump == before_);
    EXPECT_GT(blanks, 100);
}

TEST_F(EchoSimTest, AHostLateWithItsAnswerToADumpBlockStillGetsTheNextBlock) {
    // A host woken late on a busy PC answers well after the block; its answer's bytes must not
    // be read as requests, which would cut the dump or send a block twice.
    Start();
    ASSERT_EQ(AnnouncedLengthOf("dump 0 2048\r"), 2048u);
    std::uint32_t k = 0;
    Bytes bytes;
    bool blank = false;
    ASSERT_TRUE(echo_->ReadDumpBlock(k, bytes, blank));
    ASSERT_EQ(k, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the late host itself
    host_->Write(EchoHost::DumpAnswer('O', k));
    ASSERT_TRUE(echo_->ReadDumpBlock(k, bytes, blank));
    EXPECT_EQ(k, 1u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), before_.begin() + ECHO_BLOCK));
}

TEST_F(EchoSimTest, ADumpRangeBeyondTheFlashIsAnnouncedAsANegativeLength) {
    Start();
    EXPECT_EQ(AnnouncedLengthOf("dump 2097152 0\r"), 0xFFFFFFFFu);
}

TEST_F(EchoSimTest, ADumpWhoseLastBlockWouldBeShorterThanTheHostsFirstReadIsRefused) {
    // The host reads 12 bytes of every block before it knows more, so 1 to 11 cannot travel.
    Start();
    for (const std::uint32_t size : {1u, 11u, 1024u + 5}) {
        std::uint32_t announced = 0;
        EXPECT_TRUE(echo_->Dump(4096, size, announced).empty());
        EXPECT_EQ(announced, 0xFFFFFFFFu) << size;
    }
}

TEST_F(EchoSimTest, AFalseBurnEndSendsTheFirstReportAsFOnceWhileTheBurnGoesOnToItsEnd) {
    auto options = Options(sim::Generation::Echo);
    options.falseBurnEnd = true;
    options.burnRateKiBps = 64;  // a second for the serial-number chunk's room
    Start(options);
    for (int burn = 1; burn <= 2; ++burn) {
        const Bytes room(0x10000, static_cast<std::uint8_t>(0x40 + burn));
        ASSERT_EQ(echo_->Command("address 65536\r"), 'O');
        echo_->Download(room);
        ASSERT_EQ(echo_->Command("burn\r"), 'O');
        Bytes first;
        ASSERT_TRUE(host_->Read(first, 7, 2000));
        EXPECT_EQ(first[0], burn == 1 ? 'F' : 'B') << "burn " << burn;
        EXPECT_EQ(Bytes(first.begin() + 5, first.end()), ToBytes("\r\n"));
        EXPECT_EQ(sim_->burnCount(), burn - 1);  // still burning
        Bytes rest;
        while (rest.empty() || rest.back() != 'F') {
            ASSERT_TRUE(host_->Read(rest, 1, 2000)) << "burn " << burn;
        }
        EXPECT_EQ(Bytes(rest.end() - 8, rest.end()), ToBytes("B0064\r\nF"));
        EXPECT_EQ(sim_->burnCount(), burn);
    }
}

}  // namespace
}  // namespace stb::test
