// Ctrl-C in `stbflash upgrade` and `stbflash dump`, run as processes against a simulated
// receiver: a transfer or dump stops through its cancel check (the packet generation tells the
// receiver with an abort), the output file stays as it was and the exit code is 130; during a
// burn the program says the burn cannot be interrupted and lets it finish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

constexpr int POLL_MS = 20;
constexpr int STAGE_WAIT_MS = 20000;
constexpr int END_WAIT_MS = 15000;
constexpr const char* BURN_NOTICE = "Start burning. DO NOT power off!";
constexpr const char* BURN_GOES_ON = "A burn cannot be interrupted; it carries on to its end.";

// stbflash with stdout and stderr into one file, stdin from /dev/null.
class StbflashProcess : public BackgroundProgram {
  public:
    StbflashProcess(std::vector<std::string> arguments, std::string out)
        : BackgroundProgram(STBFLASH_PATH, std::move(arguments), std::move(out)) {
        EXPECT_TRUE(started());
    }
    bool WaitFor(const std::string& text) const {
        return BackgroundProgram::WaitFor(text, STAGE_WAIT_MS);
    }
    void CtrlC() const { Interrupt(); }
    int Wait() { return BackgroundProgram::Wait(END_WAIT_MS); }
};

class CtrlCTest : public JobAgainstSim {
  protected:
    // A receiver whose line runs at the real speed, so that there is time to interrupt.
    void StartPacedSim(std::uint32_t burnRateKiBps = 0) {
        sim::SimOptions options = FastOptions();
        options.paceBaud = 115200;
        options.burnRateKiBps = burnRateKiBps;
        options.traceFile = dir_.File("trace.txt");
        StartSim(options);
    }
    // The receiver may still be sending its last reply when the system has already gone.
    bool ReceiverHeardTheAbort() const {
        for (int waited = 0; waited < END_WAIT_MS; waited += POLL_MS) {
            if (ReadText(dir_.File("trace.txt")).find("host aborted") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        }
        return false;
    }
};

TEST_P(CtrlCTest, DuringADumpStopsItLeavesTheEarlierFileAndExitsWith130) {
    StartPacedSim();
    const std::string output = dir_.File("flash.bin");
    const std::string earlier = "the dump of another day\n";
    std::ofstream(output) << earlier;
    StbflashProcess run({"dump", "--port", sim_->devicePath(), output}, dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start Dumping Flash")) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.CtrlC();
    EXPECT_EQ(run.Wait(), 130) << run.Output();
    EXPECT_NE(run.Output().find("stbflash: cancelled — no file was written"), std::string::npos)
        << run.Output();
    EXPECT_EQ(ReadText(output), earlier);
    if (IsPacket()) {
        EXPECT_TRUE(ReceiverHeardTheAbort());
    }
}

TEST_P(CtrlCTest, DuringADownloadStopsItWithoutABurnAndExitsWith130) {
    StartPacedSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    StbflashProcess run(
        {"upgrade", "--type", "allcode", "--port", sim_->devicePath(), state_.setup.image.filePath},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start downloading")) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.CtrlC();
    EXPECT_EQ(run.Wait(), 130) << run.Output();
    EXPECT_NE(run.Output().find("stbflash: cancelled — nothing was burnt"), std::string::npos)
        << run.Output();
    EXPECT_EQ(Burns(), 0);
    EXPECT_TRUE(Flash() == before());
    if (IsPacket()) {
        EXPECT_TRUE(ReceiverHeardTheAbort());
    }
}

TEST_P(CtrlCTest, DuringABurnSaysItCannotBeInterruptedAndLetsItFinish) {
    // Unpaced, with a burn slow enough to be interrupted.
    constexpr std::uint32_t SLOW_BURN_KIB_PER_S = 1024;
    sim::SimOptions options = FastOptions();
    options.burnRateKiBps = SLOW_BURN_KIB_PER_S;
    StartSim(options);
    ChooseUpgrade(NewerImageLayout(), "allcode");
    StbflashProcess run(
        {"upgrade", "--type", "allcode", "--port", sim_->devicePath(), state_.setup.image.filePath},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor(BURN_NOTICE)) << run.Output();
    run.CtrlC();
    EXPECT_EQ(run.Wait(), 0) << run.Output();
    EXPECT_NE(run.Output().find(BURN_GOES_ON), std::string::npos) << run.Output();
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_USERDATA_AT + 0x880));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CtrlCTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
