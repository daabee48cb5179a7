// The "comtest" handshake against a scripted far end on a real pseudo-terminal.
#include "protocol/handshake.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/serial_port.h"
#include "tests/support/named_cases.h"
#include "tests/support/pty_peer.h"

namespace stb {
namespace {

using test::PrintTo;  // the cases print as their names

using test::Bytes;
using test::PeerIo;
using test::ScriptedPeer;

const std::string COMMAND = "comtest 18\r";
const std::string BANNER = PROTOCOL_BANNER;

// Each byte is subtracted from 0xFF, so a 0x40 becomes 0xBF. The inner cast keeps a char above
// 0x7F from turning negative where char is signed.
Bytes Complement(const std::string& text) {
    Bytes out;
    for (char c : text) {
        out.push_back(static_cast<std::uint8_t>(0xFF - static_cast<std::uint8_t>(c)));
    }
    return out;
}

// One try of a loader: echo the command, take the banner, answer with reply.
void AnswerOnce(ScriptedPeer& peer, const Bytes& reply) {
    // The banner is taken without an echo, so the first thing the host hears after its command's
    // echo is the given reply. Calls can be chained on one peer, one per try, as long as they come
    // before Start.
    peer.Echo(COMMAND.size()).Skip(BANNER.size()).Send(reply);
}

class HandshakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so no test talks to a port
        // that did not open.
        ASSERT_TRUE(session_.port().OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    }

    // The callbacks come in the opposite order to StbHandshake's, so that a test can give a cancel
    // check and leave progress out. The default progress is an empty function.
    ResultCode Run(
        ProtocolGeneration& out, CancelCheck cancel = [] { return 0; },
        ProgressCallback progress = {}) {
        return StbHandshake(session_, out, progress, cancel);
    }

    // Declared before the session and so destroyed after it, which keeps the pseudo-terminal in
    // place for as long as the session exists.
    test::PtyPair pty;
    ReceiverSession session_;
};

// The loader's answer to the banner tells its generation: the echo loader echoes every byte as
// it comes, the packet loader answers the whole banner with its complement.
struct BannerAnswer {
    const char* name;
    // A plain function pointer takes only lambdas without captures. The cases can still use
    // COMMAND and BANNER, since both live at namespace scope.
    void (*answer)(ScriptedPeer& peer);
    ProtocolGeneration generation;
};

class HandshakeAnswerTest : public HandshakeTest,
                            public ::testing::WithParamInterface<BannerAnswer> {};

TEST_P(HandshakeAnswerTest, NamesTheGenerationOfTheLoader) {
    ScriptedPeer peer(pty.master());
    GetParam().answer(peer);
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    EXPECT_EQ(Run(version), RC_SUCCESS);
    EXPECT_EQ(version, GetParam().generation);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    // One command and one banner are all that may arrive, which proves that the first try was
    // enough.
    EXPECT_EQ(peer.Received(), test::ToBytes(COMMAND + BANNER));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HandshakeAnswerTest,
    ::testing::Values(BannerAnswer{"AnEchoedBannerMeansTheEchoProtocol",
                                   [](ScriptedPeer& peer) {
                                       peer.Echo(COMMAND.size() + BANNER.size());
                                   },
                                   ProtocolGeneration::Echo},
                      BannerAnswer{"AComplementedBannerMeansThePacketProtocol",
                                   [](ScriptedPeer& peer) { AnswerOnce(peer, Complement(BANNER)); },
                                   ProtocolGeneration::Packet}),
    test::CaseName());

TEST_F(HandshakeTest, RepliesThatAreNeitherLoseOnlyThatTry) {
    // The first reply is a complement with one plain byte at index 9, the second an echo whose
    // first byte is zero. Each spoils a single byte, so a check that looks at only part of the
    // reply could take it for a valid one.
    Bytes almost = Complement(BANNER);
    almost[9] = static_cast<std::uint8_t>(BANNER[9]);
    Bytes nulFirst = test::ToBytes(BANNER);
    nulFirst[0] = 0;
    ScriptedPeer peer(pty.master());
    AnswerOnce(peer, almost);
    AnswerOnce(peer, nulFirst);
    AnswerOnce(peer, test::ToBytes(BANNER));
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    std::vector<int> progress;
    EXPECT_EQ(Run(
                  version, [] { return 0; }, [&](int t) { progress.push_back(t); }),
              RC_SUCCESS);
    EXPECT_EQ(version, ProtocolGeneration::Echo);
    // Three tries are made, numbered 0, 1 and 2, but only multiples of five are reported, so a
    // single 0 is recorded.
    EXPECT_EQ(progress, std::vector<int>{0});
    EXPECT_TRUE(peer.Finish()) << peer.failure();
}

TEST_F(HandshakeTest, ACancelThatAnswersOneStopsBeforeAnythingIsSent) {
    ScriptedPeer peer(pty.master());
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    EXPECT_EQ(Run(version, [] { return 1; }), RC_USER_CANCELED);
    EXPECT_EQ(version, ProtocolGeneration::None);
    EXPECT_TRUE(peer.Finish(1000, 150));
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(HandshakeTest, OnlyACancelOfExactlyOneStops) {
    ScriptedPeer peer(pty.master());
    AnswerOnce(peer, Complement(BANNER));
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    // The cancel check returns a number and not a truth value: 2 is not zero, yet the handshake
    // goes on.
    EXPECT_EQ(Run(version, [] { return 2; }), RC_SUCCESS);
    EXPECT_EQ(version, ProtocolGeneration::Packet);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
}

TEST_F(HandshakeTest, AWrongCommandEchoIsEndedWithACarriageReturn) {
    ScriptedPeer peer(pty.master());
    // First try: echo "co" then a wrong byte; second try answered properly.
    peer.Echo(2).Skip(1).Send("X").Expect(Bytes{'\r'});
    AnswerOnce(peer, Complement(BANNER));
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    EXPECT_EQ(Run(version), RC_SUCCESS);
    EXPECT_TRUE(peer.Finish()) << peer.failure();
    // The "m" was sent before its wrong echo came back, so the first try leaves "com" and the
    // closing carriage return. The second try then starts again from the first character of the
    // command.
    EXPECT_EQ(peer.Received(), test::ToBytes("com\r" + COMMAND + BANNER));
}

TEST(IsComplement, ComparesEveryBannerByte) {
    const Bytes good = Complement(BANNER);
    EXPECT_TRUE(IsComplement(good.data(), PROTOCOL_BANNER));
    EXPECT_TRUE(IsComplement(good.data(), ""));
    Bytes bad = good;
    // Only the lowest bit of the last byte changes, which a comparison that stops one byte short
    // would miss.
    bad.back() ^= 1;
    EXPECT_FALSE(IsComplement(bad.data(), PROTOCOL_BANNER));
    // 0xBF is 0xFF minus 0x40, so this pins the helper to the banner's real first byte and not
    // just to IsComplement.
    EXPECT_EQ(good[0], 0xBF);
}

// No port is needed, since the generation is set directly. Setting it in two sessions must not
// show in the third, as it would if the choice were shared by the whole process.
TEST(ProtocolSelection, EachSessionKeepsTheGenerationItsOwnHandshakeFound) {
    ReceiverSession fresh;
    ReceiverSession packet;
    ReceiverSession echo;
    packet.SetProtocol(ProtocolGeneration::Packet);
    echo.SetProtocol(ProtocolGeneration::Echo);
    EXPECT_EQ(fresh.protocol(), ProtocolGeneration::None);
    EXPECT_EQ(packet.protocol(), ProtocolGeneration::Packet);
    EXPECT_EQ(echo.protocol(), ProtocolGeneration::Echo);
}

}  // namespace
}  // namespace stb
