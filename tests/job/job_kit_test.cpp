// The job kit as the front ends use it: a job's events reach the face and then every listener,
// the end it reports judges that job alone, the reboot after a good burn reaches the receiver,
// and the wait for a device ends when the device comes or a stop ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "job/job_kit.h"
#include "job/job_messages.h"
#include "job/receiver_presence.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/named_cases.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

using test::PrintTo;  // the cases print as their names

class JobKitTest : public JobAgainstSim {
  protected:
    void TearDown() override {
        if (const auto session = kit_.session()) {
            session->port().Close();
        }
        JobAgainstSim::TearDown();
    }

    JobEnd RunUpgradeOnKit() {
        view_.onDownloadDone = [this] { kit_.control().ReleaseBurn(); };
        kit_.BeginJob(state_);
        return kit_.RunJob(JobKind::Upgrade, state_, view_);
    }

    JobKit kit_;
};

TEST_P(JobKitTest, AGoodUpgradeIsHeardByEveryListenerAndItsRebootEndsTheLoader) {
    sim::SimOptions options = FastOptions();
    options.once = true;  // the simulator ends at the reboot
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    RecordingJobView records;
    kit_.AddListener(records);

    const JobEnd end = RunUpgradeOnKit();
    EXPECT_TRUE(end.succeeded);
    EXPECT_FALSE(end.failedStage.has_value());
    EXPECT_FALSE(end.NoReceiver());
    EXPECT_EQ(records.effects, view_.effects);
    EXPECT_EQ(Burns(), 1);

    kit_.RebootAfterBurn();
    EXPECT_TRUE(sim_->WaitFinished(10000));
}

TEST_P(JobKitTest, AJobAfterOneThatFoundNoDeviceIsJudgedOnItsOwn) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    const std::string receiver = state_.choices.portDevice;
    state_.choices.portDevice = dir_.File("unplugged");
    const JobEnd absent = RunUpgradeOnKit();
    ASSERT_TRUE(absent.PortFailed());

    state_.choices.portDevice = receiver;
    const JobEnd next = RunUpgradeOnKit();
    EXPECT_TRUE(next.succeeded);
    EXPECT_FALSE(next.failedStage.has_value());
    EXPECT_FALSE(next.PortFailed());
    EXPECT_FALSE(next.code.has_value());
}

TEST_P(JobKitTest, AReceiverThatRefusedTheImageIsFoundOnItsLineOnceTheJobIsOver) {
    sim::SimOptions options = FastOptions();
    options.factory.hardwareText = "7726K2 HW.A";  // not what the image is for
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    const JobEnd refused = RunUpgradeOnKit();
    ASSERT_FALSE(refused.succeeded);
    ASSERT_EQ(refused.failedStage, JobStage::CollectInfo);

    // The receiver stays in its boot loader: a wait for it to go must find it still there, on
    // a line the job no longer holds.
    kit_.EndJob();
    ReceiverSession probe;
    int asks = 0;
    EXPECT_EQ(AwaitReceiverGone(probe, state_.choices.portDevice, [&asks] { return ++asks > 20; }),
              ReceiverLeave::Stopped)
        << "taken for gone";
    EXPECT_GT(asks, 20);
}

// A listener that throws once, at the event given.
class ThrowingListener : public JobListener {
  public:
    enum class At { Progress, StageStart, JobStart };
    ThrowingListener(At at, std::function<void()> thrower)
        : at_(at), thrower_(std::move(thrower)) {}
    void JobStarted(const JobStart& /*start*/) override { ThrowAt(At::JobStart); }
    void StageStarted(JobStage stage) override {
        if (stage == JobStage::Burn) {
            ThrowAt(At::StageStart);
        }
    }
    void StageProgress(JobStage stage, int /*percent*/) override {
        if (stage == JobStage::Download) {
            ThrowAt(At::Progress);
        }
    }

  private:
    void ThrowAt(At at) {
        if (at == at_ && thrower_) {
            std::exchange(thrower_, nullptr)();
        }
    }
    At at_;
    std::function<void()> thrower_;
};

struct ThrownCase {
    const char* name;
    ThrowingListener::At at;
    std::function<void()> thrower;
    const char* shown;  // the message the job shows; none where it threw between stages
    std::optional<JobStage> failedStage;
};

const ThrownCase THROWN_CASES[] = {
    {"no_memory_in_the_download", ThrowingListener::At::Progress, [] { throw std::bad_alloc(); },
     TEXT_NO_MEMORY_FOR_DUMP, JobStage::Download},
    {"a_fault_in_the_download", ThrowingListener::At::Progress,
     [] { throw std::runtime_error("broken"); }, TEXT_JOB_FAULT, JobStage::Download},
    {"between_stages", ThrowingListener::At::JobStart, [] { throw std::bad_alloc(); }, nullptr,
     std::nullopt},
};

// Nothing thrown on the job's thread leaves it: the job fails with its reason, burns nothing,
// and the next job on the kit runs as usual.
TEST_P(JobKitTest, WhatAJobThrowsEndsThatJobAndNothingElse) {
    StartSim();
    ChooseUpgrade(NewerImageLayout(), "maincode");
    for (const ThrownCase& c : THROWN_CASES) {
        SCOPED_TRACE(c.name);
        ThrowingListener thrower(c.at, c.thrower);
        JobKit kit;
        kit.AddListener(thrower);
        view_ = RecordingJobView{};
        view_.onDownloadDone = [&kit] { kit.control().ReleaseBurn(); };
        kit.BeginJob(state_);
        const JobEnd end = kit.RunJob(JobKind::Upgrade, state_, view_);
        EXPECT_FALSE(end.succeeded);
        EXPECT_EQ(end.failedStage, c.failedStage);
        if (c.shown != nullptr) {
            ASSERT_EQ(view_.messages.size(), 1u);
            EXPECT_EQ(view_.messages[0].text, c.shown);
            EXPECT_EQ(view_.effects.back(), "end upgrade failed");
        }
        EXPECT_EQ(Burns(), 0);
        kit.session()->port().Close();
    }
    view_ = RecordingJobView{};
    const JobEnd next = RunUpgradeOnKit();
    EXPECT_TRUE(next.succeeded);
    EXPECT_EQ(Burns(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, JobKitTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

// How a job that never reached a receiver is judged; a loop waits on only where none was there.
struct EndCase {
    const char* name;
    bool devicePresent;    // a real line at the port, or a name that leads nowhere
    bool cancelFirst;      // the person cancels before the handshake's first try
    JobStage failedStage;  // where the job ended
    bool portFailed;
    bool noReceiver;
};

class JobEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(JobEndTest, SaysWhetherAReceiverWasThere) {
    const EndCase& c = GetParam();
    TempDir dir;
    PtyPair line;
    JobState state;
    state.choices.mode = JobKind::Dump;
    state.choices.portDevice = c.devicePresent ? line.slavePath() : dir.File("absent");
    RecordingJobView face;
    JobKit kit;
    kit.BeginJob(state);
    if (c.cancelFirst) {
        kit.control().RequestCancel();
    }
    const JobEnd end = kit.RunJob(JobKind::Dump, state, face);
    EXPECT_FALSE(end.succeeded);
    EXPECT_EQ(end.failedStage, c.failedStage);
    EXPECT_EQ(end.PortFailed(), c.portFailed);
    EXPECT_EQ(end.NoReceiver(), c.noReceiver);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobEndTest,
    ::testing::Values(
        EndCase{"NoDeviceAtThePort", false, false, JobStage::OpenPort, true, true},
        // A cancel is the person's, not an empty line: no loop may take it for "no receiver".
        EndCase{"CancelledBeforeTheHandshake", true, true, JobStage::Connect, false, false}),
    test::CaseName());

TEST(AwaitUsableDeviceTest, EndsWhenTheDeviceComesAndTellsWhatWasWrongUntilThen) {
    TempDir dir;
    PtyPair line;
    const std::string device = dir.File("adapter");
    std::vector<DeviceTrouble> told;
    int pauses = 0;
    const bool came = AwaitUsableDevice(
        device, CheckDevice(device),
        [&told](const DeviceCheck& check) { told.push_back(check.trouble); },
        [&](std::uint32_t ms) {
            EXPECT_EQ(ms, DEVICE_RETRY_MS);
            if (++pauses == 2) {
                std::filesystem::create_symlink(line.slavePath(), device);  // plugged in
            }
            return true;
        });
    EXPECT_TRUE(came);
    EXPECT_EQ(told, (std::vector<DeviceTrouble>{DeviceTrouble::Absent, DeviceTrouble::Absent}));
}

TEST(AwaitUsableDeviceTest, AStopDuringThePauseEndsTheWaitWithoutAnotherTry) {
    TempDir dir;
    const std::string device = dir.File("adapter");
    int pauses = 0;
    EXPECT_FALSE(AwaitUsableDevice(device, CheckDevice(device), {}, [&pauses](std::uint32_t) {
        ++pauses;
        return false;
    }));
    EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace stb::test
