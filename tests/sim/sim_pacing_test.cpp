// The paced line measured against the clock. Alone in its executable and run serially. A paced
// line is never faster than the wire; a crowded host can only make the exchange slower (the
// host's own turns are in the figure), so the upper bound only catches pacing counted twice.
// The pace's exact figure is the benchmarks' to measure.
#include <chrono>

#include "tests/sim/sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t BAUD = 115200;
constexpr double BITS_PER_BYTE = 11;

TEST_F(SimTest, PacedTransferOfTwentyKibIsNeverFasterThanTheWire) {
    auto options = Options(sim::Generation::Packet);
    options.paceBaud = BAUD;
    StartSim(options);
    std::uint8_t status = 0xFF;
    std::uint32_t value = 0;
    ASSERT_TRUE(host_->Execute("address 65536\r", status, value));
    constexpr std::uint32_t BLOCKS = 20;
    ASSERT_TRUE(host_->Execute("transfer " + std::to_string(BLOCKS * 1024) + "\r", status, value));
    ASSERT_EQ(status, 0);

    std::size_t wireBytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t block = 1; block <= BLOCKS; ++block) {
        Bytes data = Be32(block);
        data.resize(4 + 1024, static_cast<std::uint8_t>(block));
        const Bytes frame = FrameBytes(T_DATA, host_->sequence(), 0, data);
        host_->Write(frame);
        HostFrame reply;
        ASSERT_TRUE(host_->ReceiveFrame(reply));
        ASSERT_EQ(reply.StatusValue(), block);
        wireBytes += frame.size() + 19 + 5 + 4;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double wireSeconds = wireBytes * BITS_PER_BYTE / BAUD;
    EXPECT_GE(seconds, wireSeconds * 0.95);
    EXPECT_LT(seconds, wireSeconds * 1.6);
}

}  // namespace
}  // namespace stb::test
