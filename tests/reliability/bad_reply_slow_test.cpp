// The malformed replies that cost the exchange's full time-out on each of its five tries:
// garbage without a frame tag, and a receiver that says nothing at all.
#include <gtest/gtest.h>

#include "protocol/packet_commands.h"
#include "tests/protocol/frame_builder.h"
#include "tests/reliability/host_frames.h"

namespace stb {
namespace {

using test::Bytes;
using test::PeerIo;

class PacketSilenceTest : public test::PtyLinkTest {
  protected:
    void AnswerEveryFrameWith(const Bytes& reply) {
        peer_
            .Do([reply](PeerIo& io, std::string&) {
                Bytes frame;
                while (test::ReadHostFrame(io, frame, 2500)) {
                    io.Write(reply);
                }
                return true;
            })
            .Start();
    }
};

TEST_F(PacketSilenceTest, GarbageWithoutATagIsNoPacketAndLeavesTheVersionAsItWas) {
    AnswerEveryFrameWith(test::ToBytes("HEA HE H garbage EADH"));
    std::uint32_t version = 0xABCD;
    EXPECT_EQ(PktQueryVersion(session_, version), RC_NO_PACKET);
    EXPECT_EQ(version, 0xABCDu);
    FinishPeer(20000);
}

TEST_F(PacketSilenceTest, AReceiverThatSaysNothingIsNoPacketAndLeavesTheVersionAsItWas) {
    AnswerEveryFrameWith({});
    std::uint32_t version = 0xABCD;
    EXPECT_EQ(PktQueryVersion(session_, version), RC_NO_PACKET);
    EXPECT_EQ(version, 0xABCDu);
    FinishPeer(20000);
}

}  // namespace
}  // namespace stb
