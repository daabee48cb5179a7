// The echo generation against raw host bytes: the "version -r" report, the upgrade commands
// producing the planned flash, the CRC-checked blocks both ways, and the refusals.
#include <cstring>

#include "common/crc32.h"
#include "tests/sim/sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t BLOCK = 1024;
// The simulator's thread may wait seconds for its turn on a crowded host; an echo that comes
// is all a command needs.
constexpr std::uint32_t ECHO_WAIT_MS = 5000;

std::uint32_t Crc(const Bytes& bytes) {
    return Crc32Update(0xFFFFFFFFu, bytes.data(), static_cast<int>(bytes.size()));
}

class EchoSimTest : public SimTest {
  protected:
    void Start(sim::SimOptions options = Options(sim::Generation::Echo)) {
        StartSim(std::move(options));
    }

    // Sends an echoed command and returns its one-byte answer (0 when none came).
    std::uint8_t Command(const std::string& text) {
        EXPECT_TRUE(host_->SendEchoed(text, ECHO_WAIT_MS)) << text;
        Bytes answer;
        return host_->Read(answer, 1, 2000) ? answer[0] : 0;
    }

    void SendBlock(const Bytes& block) {
        Bytes out = block;
        const Bytes crc = Be32(Crc(block));
        out.insert(out.end(), crc.begin(), crc.end());
        host_->Write(out);
    }

    void Download(const Bytes& data) {
        ASSERT_EQ(Command("transferraw " + std::to_string(data.size()) + "\r"), 'O');
        for (std::size_t at = 0; at < data.size(); at += BLOCK) {
            const auto end = std::min<std::size_t>(at + BLOCK, data.size());
            SendBlock(
                Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(end)));
            Bytes answer;
            ASSERT_TRUE(host_->Read(answer, 1, 2000));
            ASSERT_EQ(answer[0], 'O');
        }
    }

    Bytes DumpAnswer(std::uint8_t verdict, std::uint32_t k) {
        Bytes answer{verdict};
        const Bytes number = Be32(k);
        answer.insert(answer.end(), number.begin(), number.end());
        const Bytes crc = Be32(Crc(answer));
        answer.insert(answer.end(), crc.begin(), crc.end());
        return answer;
    }

    // Reads one dump block after "H": its number, length and bytes (blank ones filled).
    bool ReadDumpBlock(std::uint32_t& k, Bytes& bytes, bool& blank) {
        host_->Write({'H'});
        Bytes head;
        if (!host_->Read(head, 20, 1000)) {
            return false;
        }
        k = ReadBe32(head.data());
        const std::uint32_t n = ReadBe32(head.data() + 4);
        blank = std::memcmp(head.data() + 8, "BLANKPCK", 8) == 0;
        if (blank) {
            const Bytes mark = ToBytes("BLANKPCK");
            EXPECT_EQ(ReadBe32(head.data() + 16), Crc(mark));
            bytes.assign(n, 0xFF);
            return true;
        }
        Bytes rest;
        if (!host_->Read(rest, n - 12 + 4, 1000)) {
            return false;
        }
        bytes.assign(head.begin() + 8, head.end());
        bytes.insert(bytes.end(), rest.begin(), rest.end() - 4);
        return ReadBe32(rest.data() + rest.size() - 4) == Crc(bytes);
    }

    // "dump START SIZE" with every block taken at once: the announced length (nothing more is
    // read when it is negative) and the blocks' bytes up to it.
    Bytes Dump(std::uint32_t start, std::uint32_t size, std::uint32_t& announced) {
        EXPECT_TRUE(
            host_->SendEchoed("dump " + std::to_string(start) + " " + std::to_string(size) + "\r"));
        Bytes out;
        Bytes length;
        if (!host_->Read(length, 4, 1000)) {
            ADD_FAILURE() << "no dump length";
            return out;
        }
        announced = ReadBe32(length.data());
        while (announced < 0x80000000u && out.size() < announced) {
            std::uint32_t k = 0;
            Bytes bytes;
            bool blank = false;
            if (!ReadDumpBlock(k, bytes, blank) || k != out.size() / BLOCK) {
                ADD_FAILURE() << "dump block " << out.size() / BLOCK;
                return out;
            }
            out.insert(out.end(), bytes.begin(), bytes.end());
            host_->Write(DumpAnswer('O', k));
        }
        return out;
    }

    // The chunk report of "version -r", after its marker and length, checked against its CRC.
    Bytes Report() {
        EXPECT_TRUE(host_->SendEchoed("version -r\r"));
        Bytes head;
        Bytes report;
        if (!host_->Read(head, 4, 1000) ||
            !host_->Read(report, ((head[2] << 8) | head[3]) + 4u, 1000)) {
            ADD_FAILURE() << "no report";
            return report;
        }
        const std::uint32_t crc = ReadBe32(report.data() + report.size() - 4);
        report.resize(report.size() - 4);
        EXPECT_EQ(crc, Crc(report));
        return report;
    }

    // "burn" and what the receiver sends up to its last "F".
    Bytes Burn(std::uint32_t timeoutMs) {
        EXPECT_EQ(Command("burn\r"), 'O');
        Bytes out;
        while (out.size() < 8 || out[out.size() - 1] != 'F' || out[out.size() - 2] != '\n') {
            if (!host_->Read(out, 1, timeoutMs)) {
                ADD_FAILURE() << "burn never ended";
                break;
            }
        }
        return out;
    }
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
    EXPECT_EQ(crc, Crc(report));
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
    ASSERT_EQ(Command("address 65536\r"), 'O');
    Download(sn);
    ASSERT_EQ(Command("move " + std::to_string(MAINCODE_ID) + " 1048576\r"), 'O');
    ASSERT_EQ(Command("burn\r"), 'O');
    Bytes tail;
    ASSERT_TRUE(host_->Read(tail, 8, 3000));
    EXPECT_EQ(tail, ToBytes("B1088\r\nF"));

    Bytes expected = before_;
    std::copy(sn.begin(), sn.end(), expected.begin() + 0x10000);
    EXPECT_TRUE(sim_->Flash() == expected);
}

TEST_F(EchoSimTest, ADownloadBlockWithAWrongCrcIsRefusedAndTheResentOneTaken) {
    Start();
    ASSERT_EQ(Command("address 65536\r"), 'O');
    ASSERT_EQ(Command("transferraw 1500\r"), 'O');
    Bytes first(BLOCK, 0x33);
    Bytes damaged = first;
    const Bytes crc = Be32(Crc(first));
    damaged.insert(damaged.end(), crc.begin(), crc.end());
    damaged[10] ^= 0x01;
    host_->Write(damaged);
    Bytes answer;
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[0], 'E');
    SendBlock(first);
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[1], 'O');
    SendBlock(Bytes(1500 - BLOCK, 0x44));
    ASSERT_TRUE(host_->Read(answer, 1, 2000));
    EXPECT_EQ(answer[2], 'O');
}

TEST_F(EchoSimTest, DumpSendsEveryBlockWithBlankOnesMarkedAndRepeatsARefusedBlock) {
    Start();
    ASSERT_TRUE(host_->SendEchoed("dump 0 0\r"));
    Bytes length;
    ASSERT_TRUE(host_->Read(length, 4, 1000));
    const std::uint32_t total = ReadBe32(length.data());
    ASSERT_EQ(total, before_.size());
    Bytes dump(total, 0);
    int blanks = 0;
    bool refusedOnce = false;
    for (std::uint32_t expectedK = 0; expectedK < total / BLOCK;) {
        std::uint32_t k = 0;
        Bytes bytes;
        bool blank = false;
        ASSERT_TRUE(ReadDumpBlock(k, bytes, blank)) << "block " << expectedK;
        ASSERT_EQ(k, expectedK);
        if (expectedK == 3 && !refusedOnce) {
            refusedOnce = true;
            host_->Write(DumpAnswer('E', k));
            continue;
        }
        blanks += blank ? 1 : 0;
        std::copy(bytes.begin(), bytes.end(), dump.begin() + k * BLOCK);
        host_->Write(DumpAnswer('O', k));
        ++expectedK;
    }
    EXPECT_TRUE(dump == before_);
    EXPECT_GT(blanks, 100);
}

TEST_F(EchoSimTest, ADumpRangeBeyondTheFlashIsAnnouncedAsANegativeLength) {
    Start();
    ASSERT_TRUE(host_->SendEchoed("dump 2097152 0\r"));
    Bytes length;
    ASSERT_TRUE(host_->Read(length, 4, 1000));
    EXPECT_EQ(ReadBe32(length.data()), 0xFFFFFFFFu);
}

class EchoDumpRangeTest : public EchoSimTest,
                          public ::testing::WithParamInterface<DumpRangeCase> {};

TEST_P(EchoDumpRangeTest, ADumpOfAnyRangeInsideTheFlashReturnsThoseBytesAndOneBeyondIsRefused) {
    const DumpRangeCase& c = GetParam();
    Start();
    std::uint32_t announced = 0;
    const Bytes dump = Dump(c.start, c.size, announced);
    EXPECT_EQ(announced, c.expectedBytes == 0 ? 0xFFFFFFFFu : c.expectedBytes);
    EXPECT_TRUE(dump == Slice(before_, c.start, c.expectedBytes));
}

INSTANTIATE_TEST_SUITE_P(Ranges, EchoDumpRangeTest, ::testing::ValuesIn(DUMP_RANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EchoSimTest, ADumpWhoseLastBlockWouldBeShorterThanTheHostsFirstReadIsRefused) {
    // The host reads 12 bytes of every block before it knows more, so 1 to 11 cannot travel.
    Start();
    for (const std::uint32_t size : {1u, 11u, 1024u + 5}) {
        std::uint32_t announced = 0;
        EXPECT_TRUE(Dump(4096, size, announced).empty());
        EXPECT_EQ(announced, 0xFFFFFFFFu) << size;
    }
}

TEST_F(EchoSimTest, WithABadReportTheReportAfterABurnListsTheFirstChunkBurntWithAWrongCrc) {
    auto options = Options(sim::Generation::Echo);
    options.flashFaults.wrongReportAfterBurn = true;
    Start(options);
    const Bytes before = Report();
    ASSERT_EQ(before.size(), 2u + 5 * 128);
    ASSERT_EQ(Command("address 65536\r"), 'O');
    ASSERT_EQ(Command("move " + std::to_string(SN_CHUNK_ID) + " 65536\r"), 'O');
    Burn(2000);
    EXPECT_TRUE(sim_->Flash() == before_);
    EXPECT_EQ(Report(), WithWrongCrcInRecord(before, 1));  // the serial-number chunk
}

TEST_F(EchoSimTest, AWrongDumpLengthIsAnnouncedWhileTheBlocksStayThoseOfTheRealRange) {
    auto options = Options(sim::Generation::Echo);
    options.announcedDumpLength = 0x100000;
    Start(options);
    std::uint32_t announced = 0;
    EXPECT_TRUE(Dump(0, 0, announced) == Slice(before_, 0, 0x100000));
    EXPECT_EQ(announced, 0x100000u);
    std::uint32_t k = 0;
    Bytes bytes;
    bool blank = false;
    ASSERT_TRUE(ReadDumpBlock(k, bytes, blank));  // the receiver goes on with its real range
    EXPECT_EQ(k, 0x100000 / BLOCK);
}

TEST_F(EchoSimTest, AFalseBurnEndSendsTheFirstReportAsFOnceWhileTheBurnGoesOnToItsEnd) {
    auto options = Options(sim::Generation::Echo);
    options.falseBurnEnd = true;
    options.burnRateKiBps = 64;  // a second for the serial-number chunk's room
    Start(options);
    for (int burn = 1; burn <= 2; ++burn) {
        const Bytes room(0x10000, static_cast<std::uint8_t>(0x40 + burn));
        ASSERT_EQ(Command("address 65536\r"), 'O');
        Download(room);
        ASSERT_EQ(Command("burn\r"), 'O');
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

struct EchoRefusal {
    const char* name;
    std::vector<std::string> before;
    std::string command;
};

class EchoRefusalTest : public EchoSimTest, public ::testing::WithParamInterface<EchoRefusal> {};

TEST_P(EchoRefusalTest, RefusedCommandIsAnsweredWithE) {
    const EchoRefusal& c = GetParam();
    Start();
    for (const auto& command : c.before) {
        ASSERT_EQ(Command(command), 'O') << command;
    }
    EXPECT_EQ(Command(c.command), 'E');
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, EchoRefusalTest,
    ::testing::Values(EchoRefusal{"unknown_command", {}, "frobnicate\r"},
                      EchoRefusal{"address_beyond_flash", {}, "address 2097152\r"},
                      EchoRefusal{"transfer_before_address", {}, "transferraw 16\r"},
                      EchoRefusal{"move_of_an_unknown_chunk", {"address 65536\r"}, "move 7 0\r"},
                      EchoRefusal{"burn_with_nothing_assembled", {}, "burn\r"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stb::test
