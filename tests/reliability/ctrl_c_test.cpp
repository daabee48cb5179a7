// Ctrl-C in `stbflash upgrade` and `stbflash dump`, run as processes against a simulated
// receiver: a transfer or dump stops through its cancel check (the packet generation tells the
// receiver with an abort), the output file stays as it was and the exit code is 130; during a
// burn the program says the burn cannot be interrupted and lets it finish. A hang-up is taken
// the same way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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
    // An unpaced receiver whose burn is slow enough to be interrupted, and the image chosen.
    void StartSlowBurn() {
        constexpr std::uint32_t SLOW_BURN_KIB_PER_S = 1024;
        sim::SimOptions options = FastOptions();
        options.burnRateKiBps = SLOW_BURN_KIB_PER_S;
        options.traceFile = dir_.File("trace.txt");
        StartSim(options);
        ChooseUpgrade(NewerImageLayout(), "allcode");
    }
    // Sends signal while the receiver burns: the burn ends well, the receiver is rebooted and the
    // exit code is 0.
    void SignalDuringABurnLetsItFinish(int signal) {
        StartSlowBurn();
        StbflashProcess run({"upgrade", "--type", "allcode", "--port", sim_->devicePath(),
                             state_.choices.image.filePath},
                            dir_.File("out.txt"));
        ASSERT_TRUE(run.WaitFor(BURN_NOTICE)) << run.Output();
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        EXPECT_NE(run.Output().find(BURN_GOES_ON), std::string::npos) << run.Output();
        EXPECT_EQ(Burns(), 1);
        EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_USERDATA_AT + 0x880));
        EXPECT_TRUE(ReceiverNoted("reboot"));
    }
    // The receiver may still be sending its last reply when the system has already gone.
    bool ReceiverHeardTheAbort() const { return ReceiverNoted("host aborted"); }
    bool ReceiverNoted(const std::string& note) const {
        for (int waited = 0; waited < END_WAIT_MS; waited += POLL_MS) {
            if (ReadText(dir_.File("trace.txt")).find(note) != std::string::npos) {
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
    StbflashProcess run({"dump", "--force", "--port", sim_->devicePath(), output},
                        dir_.File("out.txt"));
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
    StbflashProcess run({"upgrade", "--type", "allcode", "--port", sim_->devicePath(),
                         state_.choices.image.filePath},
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

// The person tries again at once: the packet generation, told of the cancel, takes the next job;
// the echo generation is told nothing and waits on for the rest of the download, taking the next
// job's handshake for its data, so the cancel says to switch it off and on first.
TEST_P(CtrlCTest, AfterACancelledDownloadTheNextJobRunsOrTheCancelSaysWhatItNeeds) {
    StartPacedSim();
    ChooseUpgrade(NewerImageLayout(), "allcode");
    StbflashProcess cancelled({"upgrade", "--type", "allcode", "--port", sim_->devicePath(),
                               state_.choices.image.filePath},
                              dir_.File("cancelled.txt"));
    ASSERT_TRUE(cancelled.WaitFor("Start downloading")) << cancelled.Output();
    cancelled.CtrlC();
    ASSERT_EQ(cancelled.Wait(), 130) << cancelled.Output();
    const bool saysSwitchOffAndOn =
        cancelled.Output().find("switch it off and on before the next job") != std::string::npos;
    EXPECT_EQ(saysSwitchOffAndOn, !IsPacket()) << cancelled.Output();
    if (!IsPacket()) {
        return;
    }
    StbflashProcess next(
        {"upgrade", "--type", "sn", "--port", sim_->devicePath(), state_.choices.image.filePath},
        dir_.File("next.txt"));
    EXPECT_EQ(next.Wait(), 0) << next.Output() << ReadText(dir_.File("trace.txt"));
    EXPECT_EQ(Burns(), 1);
}

TEST_P(CtrlCTest, DuringABurnSaysItCannotBeInterruptedAndLetsItFinish) {
    SignalDuringABurnLetsItFinish(SIGINT);
}

// A closed terminal or remote session hangs up on the program: the same as Ctrl-C.
TEST_P(CtrlCTest, AHangUpDuringADumpStopsItAndLeavesNoTemporaryFile) {
    StartPacedSim();
    const std::string output = dir_.File("flash.bin");
    StbflashProcess run({"dump", "--port", sim_->devicePath(), output}, dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start Dumping Flash")) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGHUP);
    EXPECT_EQ(run.Wait(), 130) << run.Output();
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File(""))) {
        EXPECT_EQ(entry.path().filename().string().find("flash.bin"), std::string::npos)
            << entry.path();
    }
}

TEST_P(CtrlCTest, AHangUpDuringABurnLetsItFinishAndTheReceiverIsStillRebooted) {
    SignalDuringABurnLetsItFinish(SIGHUP);
}

// A remote session that ends closes the program's output and hangs up: writes then fail, and
// must not end the program either.
TEST_P(CtrlCTest, AHangUpWithTheOutputClosedDuringABurnLetsItFinish) {
    StartSlowBurn();
    const std::string session = dir_.File("session.fifo");
    ASSERT_EQ(mkfifo(session.c_str(), 0600), 0);
    // Open before the program starts, which opens it for writing and would otherwise wait; not
    // inherited, so that closing it leaves the program without a reader.
    const int reader = ::open(session.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    StbflashProcess run({"upgrade", "--type", "allcode", "--port", sim_->devicePath(),
                         state_.choices.image.filePath},
                        session);
    std::string seen;
    for (int waited = 0; waited < STAGE_WAIT_MS && seen.find(BURN_NOTICE) == std::string::npos;
         waited += POLL_MS) {
        pollfd ready{reader, POLLIN, 0};
        if (::poll(&ready, 1, POLL_MS) == 1) {
            char bytes[256];
            const ssize_t n = ::read(reader, bytes, sizeof bytes);
            if (n == 0) {
                break;
            }
            if (n > 0) {
                seen.append(bytes, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(reader);
    ASSERT_NE(seen.find(BURN_NOTICE), std::string::npos) << seen;
    run.Signal(SIGHUP);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(ReceiverNoted("reboot"));
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CtrlCTest, ::testing::ValuesIn(BOTH_GENERATIONS),
                         GenerationName);

}  // namespace
}  // namespace stb::test
