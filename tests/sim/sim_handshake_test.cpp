// The opening exchange of both generations, seen from the host's side of the line.
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/sim/sim_fixture.h"
#include "tests/support/generations.h"
#include "tests/support/named_cases.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

Bytes Banner() {
    return ToBytes(BANNER);
}

// Before a handshake the receiver is in line mode: it echoes what it gets, frames included,
// but answers none of them.
bool AnswersWithinMs(HostLine& host, std::uint32_t ms) {
    HostFrame frame;
    while (host.ReceiveFrame(frame, ms)) {
        if (frame.type != T_COMMAND) {
            return true;
        }
    }
    return false;
}

Bytes Complement(Bytes bytes) {
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(~b);
    }
    return bytes;
}

class SimHandshakeTest : public SimTest, public ::testing::WithParamInterface<sim::Generation> {};

// The packet generation answers the banner with its complement, the echo one with itself.
TEST_P(SimHandshakeTest, EchoesComtestAndAnswersTheBannerAsItsGenerationDoes) {
    StartSim(Options(GetParam()), false);
    EXPECT_EQ(host_->Handshake(),
              GetParam() == sim::Generation::Packet ? Complement(Banner()) : Banner());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, SimHandshakeTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

TEST_F(SimTest, PacketGenerationIgnoresCommandFramesBeforeTheHandshake) {
    StartSim(Options(sim::Generation::Packet), false);
    host_->SendCommand("version\r");
    EXPECT_FALSE(AnswersWithinMs(*host_, 300));
}

TEST_F(SimTest, AWrongBannerIsAnsweredButOpensNoSession) {
    StartSim(Options(sim::Generation::Echo), false);
    ASSERT_TRUE(host_->SendEchoed("comtest 18\r"));
    Bytes wrong = Banner();
    wrong[3] = 'X';
    host_->Write(wrong);
    Bytes reply;
    ASSERT_TRUE(host_->Read(reply, 18, 1000));
    EXPECT_EQ(reply, wrong);
    // Without a session an address command is echoed but not acknowledged.
    ASSERT_TRUE(host_->SendEchoed("address 65536\r"));
    EXPECT_TRUE(host_->ReadFor(200).empty());
}

// A loaded host may see the line's last echo long after it came, and so send the banner late:
// the receiver still answers it as its generation does and opens its session. Before, it gave
// the banner up after 80 ms and echoed it as a command line, which a host takes for the echo
// generation's answer while no session is open.
struct LateBannerCase {
    const char* name;
    sim::Generation generation;
    Bytes answer;
    // True when the session is open: a command is answered.
    bool (*sessionOpen)(HostLine& host);
};

class LateBannerTest : public SimTest, public ::testing::WithParamInterface<LateBannerCase> {};

TEST_P(LateBannerTest, IsAnsweredAndOpensTheSession) {
    constexpr std::uint32_t HOST_LATE_MS = 300;  // a stall seen on loaded hosts
    StartSim(Options(GetParam().generation), false);
    ASSERT_TRUE(host_->SendEchoed("comtest 18\r"));
    // The late host itself, not a wait for a state.
    std::this_thread::sleep_for(std::chrono::milliseconds(HOST_LATE_MS));
    host_->Write(Banner());
    Bytes reply;
    host_->Read(reply, 18, 1000);
    EXPECT_EQ(reply, GetParam().answer);
    EXPECT_TRUE(GetParam().sessionOpen(*host_));
}

INSTANTIATE_TEST_SUITE_P(
    Generations, LateBannerTest,
    ::testing::Values(LateBannerCase{"packet", sim::Generation::Packet, Complement(Banner()),
                                     [](HostLine& host) {
                                         std::uint8_t status = 0xFF;
                                         std::uint32_t value = 0;
                                         return host.Execute("address 65536\r", status, value) &&
                                                status == 0;
                                     }},
                      LateBannerCase{"echo", sim::Generation::Echo, Banner(),
                                     [](HostLine& host) {
                                         Bytes answer;
                                         return host.SendEchoed("address 65536\r") &&
                                                host.Read(answer, 1, 1000) && answer == Bytes{'O'};
                                     }}),
    test::CaseName());

TEST_F(SimTest, PacketGenerationTakesANewHandshakeInTheMiddleOfASession) {
    StartSim(Options(sim::Generation::Packet));
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    ASSERT_TRUE(host_->Execute("address 65536\r", status, value));
    EXPECT_EQ(host_->Handshake(), Complement(Banner()));
    // The new session has forgotten the address.
    ASSERT_TRUE(host_->Execute("transfer 16\r", status, value));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(value, 0x10002u);
}

TEST_F(SimTest, AfterRebootTheReceiverWaitsForTheNextHandshake) {
    StartSim(Options(sim::Generation::Packet));
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    ASSERT_TRUE(host_->Execute("reboot\r", status, value));
    EXPECT_EQ(status, 0);
    host_->SendCommand("version\r");
    EXPECT_FALSE(AnswersWithinMs(*host_, 300));
    EXPECT_EQ(host_->Handshake(), Complement(Banner()));
}

TEST_F(SimTest, WithOnceTheReceiverEndsAfterReboot) {
    auto options = Options(sim::Generation::Echo);
    options.once = true;
    StartSim(options);
    ASSERT_TRUE(host_->SendEchoed("reboot\r"));
    EXPECT_TRUE(sim_->WaitFinished(2000));
}

TEST_F(SimTest, ABenchBoxWithoutATimeComesOnOnlyWhenSwitchedOnAfterItsFirmwareStarted) {
    auto options = Options(sim::Generation::Echo);
    options.nextBoxAfterMs = 0;
    StartSim(options);
    sim_->SwitchNextBoxOn();  // while the boot loader serves: no effect
    ASSERT_TRUE(host_->SendEchoed("reboot\r"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(host_->Handshake().empty());
    EXPECT_EQ(sim_->boxCount(), 1);
    sim_->SwitchNextBoxOn();
    EXPECT_EQ(host_->HandshakeWithin(5000), Banner());
    EXPECT_EQ(sim_->boxCount(), 2);
}

}  // namespace
}  // namespace stb::test
