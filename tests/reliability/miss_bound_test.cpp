// The bound on a transfer's and a dump's retries: a receiver that answers but never moves the
// transfer or dump on is given up on with 12 after a fixed run of passes, while one that still
// gets blocks through, however many misses lie between them, is followed to the end.
#include <gtest/gtest.h>

#include "protocol/echo_commands.h"
#include "protocol/packet_commands.h"
#include "protocol/packet_exchange.h"
#include "tests/protocol/frame_builder.h"
#include "tests/reliability/host_frames.h"

namespace stb {
namespace {

using test::Be32;
using test::Bytes;
using test::Cat;
using test::DataFrame;
using test::EchoCommand;
using test::PeerIo;
using test::StatusFrame;

constexpr std::uint32_t SEQ = 1;      // the bulk command opens sequence 1
constexpr std::uint32_t FOREIGN = 9;  // a sequence number of no command of this run

class MissBoundTest : public test::PtyLinkTest {
  protected:
    // The receiver accepts the command, then answers each frame that follows with what
    // answer gives (nothing when it gives no bytes) until the system stops sending.
    void Serve(const std::string& command, std::function<Bytes(const Bytes&)> answer) {
        peer_.Expect(test::CommandFrame(SEQ, 0, command))
            .Send(StatusFrame(SEQ, STATUS_OK, 0))
            .Do([this, answer](PeerIo& io, std::string&) {
                Bytes frame;
                while (test::ReadHostFrame(io, frame, 2500)) {
                    ++framesAfterCommand_;
                    io.Write(answer(frame));
                }
                return true;
            })
            .Start();
    }
    CancelCheck never_ = [] { return 0; };
    int framesAfterCommand_ = 0;
};

TEST_F(MissBoundTest, ATransferAnsweredOnlyUnderAForeignSequenceEndsWith12AtTheBound) {
    Serve("transfer 1024\r", [](const Bytes&) { return StatusFrame(FOREIGN, STATUS_OK, 1); });
    const Bytes image = test::Pattern(1024);
    EXPECT_EQ(PktTransfer(session_, image.data(), 1024, nullptr, never_), RC_OVERRUN_RETRY);
    FinishPeer(30000);
    EXPECT_EQ(framesAfterCommand_, static_cast<int>(PKT_TRANSFER_STALL_LIMIT));
}

TEST_F(MissBoundTest, ATransferWhoseEveryAnswerNamesAnotherBlockEndsWith12InsteadOfRunningOn) {
    // Not a miss by the protocol's rules, so without the bound the block would go forever.
    Serve("transfer 1024\r", [](const Bytes&) { return StatusFrame(SEQ, STATUS_OK, 0); });
    const Bytes image = test::Pattern(1024);
    EXPECT_EQ(PktTransfer(session_, image.data(), 1024, nullptr, never_), RC_OVERRUN_RETRY);
    FinishPeer(30000);
    EXPECT_EQ(framesAfterCommand_, static_cast<int>(PKT_TRANSFER_STALL_LIMIT));
}

TEST_F(MissBoundTest, ATransferGoesOnWhileBlocksGetThroughHoweverManyMissesLieBetween) {
    // Every block is acknowledged only on the last pass before the bound: far more misses in
    // all than the bound, never that many in a row.
    int passes = 0;
    Serve("transfer 3072\r", [&passes](const Bytes& frame) {
        ++passes;
        if (passes < static_cast<int>(PKT_TRANSFER_STALL_LIMIT)) {
            return StatusFrame(FOREIGN, STATUS_OK, 0);
        }
        passes = 0;
        return StatusFrame(SEQ, STATUS_OK, test::HostFrameNumber(frame));
    });
    const Bytes image = test::Pattern(3072);
    std::vector<int> progress;
    EXPECT_EQ(PktTransfer(
                  session_, image.data(), 3072, [&](int p) { progress.push_back(p); }, never_),
              RC_SUCCESS);
    FinishPeer(60000);
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(framesAfterCommand_, 3 * static_cast<int>(PKT_TRANSFER_STALL_LIMIT));
}

TEST_F(MissBoundTest, ADumpThatKeepsGettingABlockItDidNotAskForEndsWith12AtTheBound) {
    Serve("dump 0 0\r", [](const Bytes& frame) {
        if (test::HostFrameNumber(frame) == 0) {
            return DataFrame(SEQ, 0, Be32(4096));  // the announcement
        }
        return DataFrame(SEQ, 7, test::Pattern(1024));
    });
    Bytes buffer(8192, 0xEE);
    std::int32_t length = 0;
    EXPECT_EQ(PktDump(session_, buffer.data(), 8192, length, nullptr, never_, 0, 0),
              RC_OVERRUN_RETRY);
    FinishPeer(30000);
    // The announcement, then one block's worth of passes.
    EXPECT_EQ(framesAfterCommand_, 1 + static_cast<int>(PKT_DUMP_STALL_LIMIT));
    EXPECT_EQ(buffer, Bytes(8192, 0xEE)) << "nothing unasked for is written";
}

// --- echo dump ---

TEST_F(MissBoundTest, AnEchoDumpWhoseEveryBlockIsBadEndsWith12AtTheBound) {
    int blocksSent = 0;
    peer_.Do(EchoCommand("dump 0 0\r"))
        .Send(Be32(4096))
        .Do([&blocksSent](PeerIo& io, std::string&) {
            Bytes request;
            while (io.Read(request, 1, 2500)) {
                const Bytes body = test::Pattern(1024);
                // The CRC of other bytes: the block is bad every time.
                io.Write(Cat(Cat(Cat(Be32(0), Be32(1024)), body), Be32(0x12345678)));
                ++blocksSent;
                Bytes answer;
                io.Read(answer, 9, 2500);
                request.clear();
            }
            return true;
        })
        .Start();
    Bytes buffer(8192, 0xEE);
    std::int32_t length = 0;
    EXPECT_EQ(EchoDump(session_, buffer.data(), 8192, length, nullptr, never_, 0, 0),
              RC_OVERRUN_RETRY);
    FinishPeer(30000);
    EXPECT_EQ(blocksSent, static_cast<int>(ECHO_DUMP_STALL_LIMIT));
}

}  // namespace
}  // namespace stb
