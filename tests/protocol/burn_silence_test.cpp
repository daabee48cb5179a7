// The burn's long silences, in real time: five quiet 10 s periods make the packet burn poll,
// and 30 s without a byte end the echo burn.
#include <gtest/gtest.h>

#include "protocol/echo_commands.h"
#include "protocol/packet_commands.h"
#include "protocol/packet_exchange.h"
#include "tests/protocol/frame_builder.h"

namespace stb {
namespace {

using test::CommandFrame;
using test::StatusFrame;

class BurnSilenceTest : public test::PtyLinkTest {};

TEST_F(BurnSilenceTest, FiveSilentPeriodsMakeThePacketBurnPollForItsStatus) {
    constexpr std::uint32_t SILENCES_MS = 5 * PKT_BURN_REPORT_TIMEOUT_MS;
    peer_.Expect(CommandFrame(1, 0, "burn\r"))
        .Send(StatusFrame(1, STATUS_OK, 0))
        .Expect(CommandFrame(1, 1, "burn\r"), SILENCES_MS + 5000)
        .Send(StatusFrame(1, STATUS_EXECUTED, 0, 1))
        .Start();
    std::vector<int> progress;
    EXPECT_EQ(PktBurn(session_, 1024, [&progress](int p) { progress.push_back(p); }), RC_SUCCESS);
    FinishPeer(SILENCES_MS + 10000);
    EXPECT_EQ(progress, (std::vector<int>{100}));
}

TEST_F(BurnSilenceTest, ThirtySecondsWithoutAByteEndTheEchoBurn) {
    peer_.Echo(5).Send(test::ToBytes("O")).Start();
    EXPECT_EQ(EchoBurn(session_, 1024, {}), RC_READ_TIMEOUT);
    FinishPeer(ECHO_BURN_BYTE_TIMEOUT_MS + 10000);
}

}  // namespace
}  // namespace stb
