// Jobs in one process are isolated by their sessions: two upgrades run at once, each on its own
// simulated receiver of another generation, and each receiver ends with its own image; a third
// upgrade, stopped mid-transfer from another thread, ends alone and leaves its receiver as it
// was.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "job/job_runner.h"
#include "tests/job/job_sim_fixture.h"

namespace stb::test {
namespace {

constexpr std::uint32_t TRANSFER_WAIT_MS = 60000;
// A line this slow keeps the stopped job's transfer going long after the others have ended.
constexpr std::uint32_t SLOW_LINE_BAUD = 115200;

// The recording face, telling other threads when the download's bar has moved.
class WatchedView : public RecordingJobView {
  public:
    void StageProgress(JobStage stage, int percent) override {
        RecordingJobView::StageProgress(stage, percent);
        if (stage == JobStage::Download && percent > 0) {
            transferring = true;
        }
    }
    std::atomic<bool> transferring{false};
};

// One job with everything of its own: receiver, state, face, control, session and thread.
struct Bay {
    Bay(sim::Generation generation, std::uint32_t paceBaud, const std::string& imagePath,
        const std::string& typeText) {
        sim::SimOptions options;
        options.protocol = generation;
        options.burnRateKiBps = 0;
        options.paceBaud = paceBaud;
        sim = std::make_unique<sim::StbSim>(options);
        EXPECT_EQ(sim->Open(), "");
        before = sim->Flash();
        sim->Start();
        state.choices.portDevice = sim->devicePath();
        ChooseUpgradeOf(state, NewerImageLayout(), imagePath, typeText, image);
        view.onDownloadDone = [this] { control.ReleaseBurn(); };
    }

    void Start() {
        control.BeginJob(session);
        thread = std::thread([this] { succeeded = UpgradeJob({state, view, control, session}); });
    }
    void Join() { thread.join(); }

    std::unique_ptr<sim::StbSim> sim;
    Bytes before;
    BuiltImage image;
    JobState state;
    WatchedView view;
    JobControl control;
    ReceiverSession session;
    std::thread thread;
    bool succeeded = false;
};

bool WaitFor(const std::atomic<bool>& flag, std::uint32_t timeoutMs) {
    const std::uint32_t start = TickCount();
    while (!flag.load()) {
        if (TicksSince(start) > timeoutMs) {
            return false;
        }
        SleepMs(5);
    }
    return true;
}

TEST(ParallelJobsTest, TwoJobsReachTheirOwnFlashWhileAThirdIsStoppedMidTransfer) {
    TempDir dir;
    Bay packet(sim::Generation::Packet, 0, dir.File("packet.abs"), "allcode + bootloader");
    Bay echo(sim::Generation::Echo, 0, dir.File("echo.abs"), "allcode + bootloader");
    Bay stopped(sim::Generation::Packet, SLOW_LINE_BAUD, dir.File("stopped.abs"), "maincode");

    stopped.Start();
    ASSERT_TRUE(WaitFor(stopped.view.transferring, TRANSFER_WAIT_MS));
    packet.Start();
    echo.Start();
    // The stop comes while the other two are under way on their own lines.
    ASSERT_TRUE(WaitFor(packet.view.transferring, TRANSFER_WAIT_MS));
    ASSERT_TRUE(WaitFor(echo.view.transferring, TRANSFER_WAIT_MS));
    stopped.control.RequestStop();
    stopped.Join();
    packet.Join();
    echo.Join();

    EXPECT_TRUE(packet.succeeded);
    EXPECT_TRUE(echo.succeeded);
    EXPECT_TRUE(packet.sim->Flash() == packet.image.bytes);
    EXPECT_TRUE(echo.sim->Flash() == echo.image.bytes);
    EXPECT_EQ(packet.sim->burnCount(), 1);
    EXPECT_EQ(echo.sim->burnCount(), 1);
    EXPECT_EQ(packet.view.effects.back(), "end upgrade succeeded");
    EXPECT_EQ(echo.view.effects.back(), "end upgrade succeeded");

    EXPECT_FALSE(stopped.succeeded);
    EXPECT_EQ(stopped.view.Milestones().back(), "end upgrade failed");
    EXPECT_EQ(stopped.sim->burnCount(), 0);
    EXPECT_TRUE(stopped.sim->Flash() == stopped.before);
    EXPECT_TRUE(stopped.session.port().LineDown());
    EXPECT_FALSE(packet.session.port().LineDown());
    EXPECT_FALSE(echo.session.port().LineDown());
}

}  // namespace
}  // namespace stb::test
