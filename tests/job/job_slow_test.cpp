// Jobs that take long: a line where no receiver ever answers (the handshake uses all its tries,
// about 30 s, before the failure path), and a dump of the largest flash.
#include <gtest/gtest.h>

#include <filesystem>

#include "job/job_runner.h"
#include "link/serial_port.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/job/recording_job_view.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

TEST(SilentReceiverTest, AnUpgradeShowsNoBoxAndTheTestMarkNeverComes) {
    PtyPair pty;
    JobState state;
    state.page1.portDevice = pty.slavePath();
    RecordingJobView view;
    JobControl control;
    ReceiverSession session;
    control.BeginJob(session);
    EXPECT_EQ(UpgradeJob({state, view, control, session}), 0);
    EXPECT_EQ(view.Milestones(),
              (std::vector<std::string>{"show 2/1006", "show 2/1026", "enable Back", "disable Next",
                                        "disable Finish", "enable Cancel"}));
    EXPECT_TRUE(view.messages.empty());
}

TEST(SilentReceiverTest, ADumpEndsWithBackAloneEnabled) {
    PtyPair pty;
    JobState state;
    state.page1.portDevice = pty.slavePath();
    RecordingJobView view;
    JobControl control;
    ReceiverSession session;
    control.BeginJob(session);
    EXPECT_EQ(DumpJob({state, view, control, session}), 0);
    EXPECT_EQ(view.Milestones(),
              (std::vector<std::string>{"show 2/1006", "enable Back", "disable Next",
                                        "disable Finish", "disable Cancel"}));
}

class LargestFlashDumpTest : public JobAgainstSim {};

TEST_P(LargestFlashDumpTest, AFourMebibyteFlashGivesAFourMebibyteFile) {
    sim::SimOptions options = FastOptions();
    options.factory.size = sim::FLASH_4_MIB;
    StartSim(options);
    const std::string output = dir_.File("flash.bin");
    ASSERT_EQ(RunDump(output), 1);
    EXPECT_EQ(std::filesystem::file_size(output), sim::FLASH_4_MIB);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, LargestFlashDumpTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
