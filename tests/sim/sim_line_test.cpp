// The simulated line itself: its pacing, its seeded faults and its trace.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/sim_line.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/named_cases.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

// The process id keeps test processes that run side by side apart; within one process the same
// name gives the same path again.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/" + name + "_" + std::to_string(::getpid());
}

// What the host saw of thirty "version" queries: 0 nothing, 1 damaged, 2 a good reply.
std::vector<int> QueryOutcomes(HostLine& host) {
    std::vector<int> outcomes;
    for (int i = 0; i < 30; ++i) {
        host.SendCommand("version\r");
        HostFrame reply;
        const bool got = host.ReceiveFrame(reply, 100);
        // The order of the tests matters: dataCrcOk means something only once a frame has come, so
        // a missed reply is 0 before the CRC is looked at.
        outcomes.push_back(!got ? 0 : (reply.dataCrcOk ? 2 : 1));
    }
    return outcomes;
}

TEST_F(SimTest, FaultsFollowTheSeedAndOnlyTheSeed) {
    std::vector<std::vector<int>> runs;
    // Seed 5 runs twice and seed 6 once, so runs[0] and runs[1] must agree and runs[2] must
    // differ.
    for (std::uint32_t seed : {5u, 5u, 6u}) {
        auto options = Options(sim::Generation::Packet);
        std::string error;
        ASSERT_TRUE(sim::ParseFaultSettings("drop=0.3,corrupt=0.3,seed=" + std::to_string(seed),
                                            options.faults, error))
            << error;
        StartSim(options);
        runs.push_back(QueryOutcomes(*host_));
        // Ends this pass's simulator so that the next one starts its faults from the seed again.
        // GoogleTest calls TearDown once more after the body, so it must bear a second call.
        TearDown();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
    // Without these three checks the equality above would also hold for a line that injects
    // nothing, thirty times 2 in both runs. At a drop rate of 0.3 about 9 of the 30 replies are
    // lost.
    EXPECT_NE(std::count(runs[0].begin(), runs[0].end(), 0), 0);
    EXPECT_NE(std::count(runs[0].begin(), runs[0].end(), 1), 0);
    EXPECT_NE(std::count(runs[0].begin(), runs[0].end(), 2), 0);
}

TEST_F(SimTest, TheHandshakeIsFreeOfFaultsUnlessAskedFor) {
    for (const bool inHandshake : {false, true}) {
        auto options = Options(sim::Generation::Packet);
        std::string error;
        ASSERT_TRUE(sim::ParseFaultSettings(
            std::string("drop=1,handshake=") + (inHandshake ? "1" : "0"), options.faults, error));
        // The false leaves the handshake to the test, which needs to see the answer itself.
        StartSim(options, false);
        // With drop=1 no reply gets through by luck: 18 bytes can arrive only if the handshake is
        // exempt, and none may arrive once handshake=1 includes it.
        EXPECT_EQ(host_->Handshake().size(), inHandshake ? 0u : 18u);
        TearDown();
    }
}

// A receiver thread woken after its wait for a byte ran out, the byte having come in time:
// the byte counts. The wait's time is spent before the read looks, as a late wake-up spends it.
TEST(SimLineTest, AByteThatCameInTimeIsReadByAReaderWokenLate) {
    PtyPair pty;
    const int host = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(host, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(host, &raw), 0);
    // Raw mode keeps the terminal driver from echoing or rewriting bytes between the two ends.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(host, TCSANOW, &raw), 0);
    sim::FaultInjector faults{sim::FaultSettings{}};
    sim::SimTrace trace;
    // Never set, so only the byte or the elapsed time can decide how Read ends.
    const std::atomic<bool> stop{false};
    sim::SimLine line(pty.master(), 0, faults, trace, stop);
    const std::uint8_t sent = 'x';
    ASSERT_EQ(::write(host, &sent, 1), 1);
    // Until the byte is on the receiver's side, which the read must not have looked at yet.
    pollfd landed{pty.master(), POLLIN, 0};
    // poll reports that the byte is there without taking it, so it is still waiting when Read is
    // called.
    ASSERT_EQ(::poll(&landed, 1, 5000), 1);
    std::uint8_t byte = 0;
    // A wait of 0 is over at once. A Read that checked its time before looking at the line would
    // return false here.
    EXPECT_TRUE(line.Read(byte, 0));
    EXPECT_EQ(byte, sent);
    ::close(host);
}

struct BadSettings {
    const char* name;
    const char* text;
};

class FaultSettingsSyntaxTest : public ::testing::TestWithParam<BadSettings> {};

TEST_P(FaultSettingsSyntaxTest, MalformedFaultSettingsAreRefusedWithAReason) {
    sim::FaultSettings settings;
    // Starts empty, so text found in it afterwards is the parser's reason.
    std::string error;
    EXPECT_FALSE(sim::ParseFaultSettings(GetParam().text, settings, error));
    EXPECT_FALSE(error.empty());
}

// Each text breaks one rule. The negative seed needs its own case because the standard unsigned
// conversions accept a minus sign and wrap the value instead of failing.
INSTANTIATE_TEST_SUITE_P(Texts, FaultSettingsSyntaxTest,
                         ::testing::Values(BadSettings{"unknown_key", "lose=0.1"},
                                           BadSettings{"rate_above_one", "drop=1.5"},
                                           BadSettings{"delay_without_ms", "delay=0.1"},
                                           BadSettings{"no_value", "corrupt"},
                                           BadSettings{"negative_seed", "seed=-3"}),
                         test::CaseName());

TEST(FaultSettingsTest, EveryFaultSettingIsParsed) {
    sim::FaultSettings settings;
    std::string error;
    ASSERT_TRUE(
        sim::ParseFaultSettings("drop=0.02,corrupt=0.01,delay=0.01:1400,bytedrop=0.001,"
                                "bytecorrupt=0.002,rxdrop=0.003,rxcorrupt=0.004,handshake=1,"
                                "seed=5",
                                settings, error));
    EXPECT_DOUBLE_EQ(settings.dropReply, 0.02);
    EXPECT_DOUBLE_EQ(settings.corruptReply, 0.01);
    // One entry fills two fields: in delay=0.01:1400 the rate stands before the colon and the
    // milliseconds after it.
    EXPECT_DOUBLE_EQ(settings.delayReply, 0.01);
    EXPECT_EQ(settings.delayMs, 1400u);
    EXPECT_DOUBLE_EQ(settings.dropByte, 0.001);
    EXPECT_DOUBLE_EQ(settings.corruptByte, 0.002);
    EXPECT_DOUBLE_EQ(settings.dropRxByte, 0.003);
    EXPECT_DOUBLE_EQ(settings.corruptRxByte, 0.004);
    EXPECT_TRUE(settings.inHandshake);
    EXPECT_EQ(settings.seed, 5u);
}

// Each byte becomes a blank and two upper-case digits, so 0x0D gives " 0D". With three characters
// a byte, pieces can be joined or cut at multiples of three without splitting a byte.
std::string HexLine(const Bytes& bytes) {
    std::string out;
    char digits[4];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, " %02X", b);
        out += digits;
    }
    return out;
}

TEST_F(SimTest, TraceHoldsEveryByteBothWaysAndEveryCommand) {
    auto options = Options(sim::Generation::Packet);
    options.traceFile = TempPath("trace");
    StartSim(options);
    host_->SendCommand("version\r");
    // Built after sending, so sequence() must still give the number of the frame that just went
    // out.
    const Bytes command = FrameBytes(T_COMMAND, host_->sequence(), 0, ToBytes("version\r"));
    Bytes reply;
    ASSERT_TRUE(host_->Read(reply, 31, 1000));
    // Stops the simulator before its trace is read, so the file no longer grows under the loop
    // below.
    TearDown();

    std::ifstream in(options.traceFile);
    std::vector<std::string> kinds;
    std::string rx;
    std::string tx;
    std::string commands;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        // An empty line leaves ms at -1 and fails the next check. A line that does not begin with
        // a number leaves kind empty and fails in the last branch.
        double ms = -1;
        std::string kind;
        fields >> ms >> kind;
        ASSERT_GE(ms, 0) << line;
        std::string rest;
        // The blank after the kind stays in rest, so joined lines keep the form HexLine gives and
        // a frame spread over several lines is still found.
        std::getline(fields, rest);
        if (kind == "RX") {
            rx += rest;
        } else if (kind == "TX") {
            tx += rest;
        } else if (kind == "CMD") {
            commands += rest + ";";
        } else {
            ASSERT_TRUE(kind == "NOTE" || kind == "FAULT") << line;
        }
    }
    // Nine characters are three bytes: only " 63 6F 6D", the "com" of the handshake command, is
    // looked for.
    EXPECT_NE(rx.find(HexLine(ToBytes("comtest 18\r")).substr(0, 9)), std::string::npos);
    EXPECT_NE(rx.find(HexLine(command)), std::string::npos);
    EXPECT_NE(tx.find(HexLine(reply)), std::string::npos);
    // Compared whole, so an extra, missing, repeated or reordered command fails.
    EXPECT_EQ(commands, " comtest 18; version;");
    std::remove(options.traceFile.c_str());
}

TEST(FrameBytesTest, HostFramesOfTheseTestsMatchTheKnownVersionFrame) {
    // The first "version\r" command of a run, byte for byte.
    const Bytes expected = {0x48, 0x45, 0x41, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                            0x00, 0x00, 0x00, 0x08, 0xF5, 0x52, 0xFE, 0xE9, 0x76, 0x65, 0x72,
                            0x73, 0x69, 0x6F, 0x6E, 0x0D, 0xD0, 0xA9, 0x6B, 0xC1};
    // The trace test builds its expected frame with FrameBytes too; fixed bytes here keep a
    // mistake in that helper from confirming itself.
    EXPECT_EQ(FrameBytes(T_COMMAND, 1, 0, ToBytes("version\r")), expected);
}

}  // namespace
}  // namespace stb::test
