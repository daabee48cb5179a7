// Jobs that take long: a line where no receiver ever answers (the handshake uses all its tries,
// about 30 s, before the failure path), and a dump of the largest flash.
#include <gtest/gtest.h>

#include <filesystem>

#include "job/job_runner.h"
#include "job/upgrade_stages.h"
#include "link/serial_port.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/job/recording_job_view.h"
#include "tests/support/bytes.h"
#include "tests/support/pty_peer.h"

namespace stb::test {
namespace {

// An echo burn whose end byte came too early goes on burning, and may keep silent for up to
// 30 s between two reports: the host listens through such a silence, sending nothing, and
// hears the true end.
TEST(EarlyEchoBurnEndTest, ASilenceShorterThanTheBurnsOwnIsListenedThrough) {
    constexpr std::uint32_t SILENCE_MS = ECHO_BURN_BYTE_TIMEOUT_MS - 10000;
    PtyPair pty;
    ScriptedPeer peer(pty.master());
    peer.Echo(5)  // "burn\r"
        .Send(ToBytes("O"))
        .Send(ToBytes("F"))  // the false end, before any report
        .Do([](PeerIo& io, std::string& failure) {
            Bytes sent;
            if (io.Read(sent, 1, SILENCE_MS)) {
                failure = "the host sent " + Hex(sent) + " into the burning receiver";
                return false;
            }
            return true;
        })
        .Send(ToBytes("B0256\r\n"))
        .Send(ToBytes("F"))
        .Start();
    JobState state;
    state.plan.burnTotal = 256 * 1024;
    RecordingJobView view;
    JobControl control;
    ReceiverSession session;
    ASSERT_TRUE(session.port().OpenDevice(pty.slavePath(), 115200, Parity::Even, 1));
    session.SetProtocol(ProtocolGeneration::Echo);
    control.BeginJob(session);
    const JobContext job{state, view, control, session};
    EXPECT_TRUE(BurnStage(job).succeeded);
    EXPECT_FALSE(state.burnEndedEarly) << "the true end was not heard";
    EXPECT_TRUE(peer.Finish(10000)) << peer.failure();
    EXPECT_EQ(view.burnPositions.back(), 100);
}

// Runs jobs at two extremes: a line with nobody at its far end, and the simulator with a 4 MiB
// flash. On the silent line the port opens normally, so the failure has to come from the connect
// stage. The recorded milestones show that no later stage starts and that the job still reports
// its end.
TEST(SilentReceiverTest, AnUpgradeShowsNoBoxAndTheTestMarkNeverComes) {
    PtyPair pty;
    TempDir dir;
    JobState state;
    BuiltImage image;
    ChooseUpgradeOf(state, NewerImageLayout(), dir.File("image.abs"), "allcode", image);
    state.choices.portDevice = pty.slavePath();
    RecordingJobView view;
    JobControl control;
    ReceiverSession session;
    control.BeginJob(session);
    EXPECT_FALSE(UpgradeJob({state, view, control, session}));
    EXPECT_EQ(view.Milestones(),
              (std::vector<std::string>{"begin upgrade", "start load_image", "finish load_image",
                                        "start open_port", "finish open_port", "start connect",
                                        "fail connect", "end upgrade failed"}));
    // The last outcome is the one JobEnded brought; the failed connect stage stored its own before
    // it.
    EXPECT_EQ(view.outcomes.back().code, RC_TARGET_NOT_CONNECTED);
    EXPECT_TRUE(view.messages.empty());
}

// Without an image to load, the dump begins at open_port. No output file is chosen here, as the
// job ends before any data could arrive.
TEST(SilentReceiverTest, ADumpEndsFailedInTheHandshake) {
    PtyPair pty;
    JobState state;
    state.choices.portDevice = pty.slavePath();
    RecordingJobView view;
    JobControl control;
    ReceiverSession session;
    control.BeginJob(session);
    EXPECT_FALSE(DumpJob({state, view, control, session}));
    EXPECT_EQ(view.Milestones(),
              (std::vector<std::string>{"begin dump", "start open_port", "finish open_port",
                                        "start connect", "fail connect", "end dump failed"}));
}

// Adds nothing to the fixture; TEST_P and the instantiation below need a suite name of their own.
class LargestFlashDumpTest : public JobAgainstSim {};

TEST_P(LargestFlashDumpTest, AFourMebibyteFlashGivesAFourMebibyteFile) {
    sim::SimOptions options = FastOptions();
    // Set before StartSim, which builds the simulator from these options.
    options.factory.size = sim::FLASH_4_MIB;
    StartSim(options);
    const std::string output = dir_.File("flash.bin");
    ASSERT_TRUE(RunDump(output));
    EXPECT_EQ(std::filesystem::file_size(output), sim::FLASH_4_MIB);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, LargestFlashDumpTest,
                         ::testing::ValuesIn(BOTH_GENERATIONS), GenerationName);

}  // namespace
}  // namespace stb::test
