// The handshake's slow path: a receiver that never answers costs every one of the tries.
#include <gtest/gtest.h>

#include <vector>

#include "link/serial_port.h"
#include "protocol/handshake.h"
#include "tests/support/pty_peer.h"

namespace stb {
namespace {

using test::ScriptedPeer;

// The far end has no steps, so it only collects bytes and the handshake runs through its whole
// loop.
TEST(HandshakeSilent, ASilentReceiverCostsAllTwoHundredTries) {
    test::PtyPair pty;
    ReceiverSession session_;
    ASSERT_TRUE(session_.port().OpenDevice(pty.slavePath(), JOB_BAUD_RATE, Parity::Even, 1));
    ScriptedPeer peer(pty.master());
    peer.Start();
    ProtocolGeneration version = ProtocolGeneration::None;
    std::vector<int> progress;
    EXPECT_EQ(StbHandshake(
                  session_, version, [&](int t) { progress.push_back(t); }, [] { return 0; }),
              RC_TARGET_NOT_CONNECTED);
    EXPECT_EQ(version, ProtocolGeneration::None);
    std::vector<int> expected;
    // Progress is reported on every fifth try, counted from zero: 0, 5, 10 and so on up to 195,
    // which makes 40 values.
    for (int t = 0; t < 200; t += 5) {
        expected.push_back(t);
    }
    EXPECT_EQ(progress, expected);
    EXPECT_TRUE(peer.Finish());
    std::string perTry;
    // A try sends "c", gets no echo and closes the broken command with a carriage return, so 200
    // tries leave 400 bytes.
    for (int t = 0; t < 200; ++t) {
        perTry += "c\r";
    }
    EXPECT_EQ(peer.Received(), test::ToBytes(perTry));
}

}  // namespace
}  // namespace stb
