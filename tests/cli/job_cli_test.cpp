// stbflash upgrade, dump and ports run as processes against a simulated receiver: the stage
// lines, the boxes on stderr, the answers to the block-list question and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/port_list.h"
#include "tests/job/job_sim_fixture.h"
#include "tests/support/program_run.h"

namespace stb::test {
namespace {

using ProcessRun = ProgramRun;

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Where each of the texts stands in text, in order; npos from the first that is missing.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) {
            return false;
        }
        at += part.size();
    }
    return true;
}

class StbflashJobTest : public JobAgainstSim {
  protected:
    ProcessRun Stbflash(const std::string& arguments) {
        return RunProgram(STBFLASH_PATH, arguments, dir_.File("stdout.txt"),
                          dir_.File("stderr.txt"));
    }

    std::string Image(const ImageLayout& layout) {
        const std::string path = dir_.File("newer.abs");
        image_ = WriteLayout(layout, path);
        return path;
    }

    std::string Port() const { return "--port " + sim_->devicePath() + " "; }
};

// The image's main code is shorter than the receiver's, so the block lists differ.
ImageLayout ShiftedLayout() {
    ImageLayout layout = NewerImageLayout();
    layout.chunks[2].nextOffset = 0xF0000;
    layout.chunks[3].nextOffset = 0x90000;
    return layout;
}

const char* const BLOCK_LIST_QUESTION =
    "stbflash: Block list not match, upgrade all code is suggested.\nAre you sure to continue?";

TEST_P(StbflashJobTest, UpgradeShowsEachStageAndLeavesThePlannedFlash) {
    StartSim();
    const ProcessRun run = Stbflash("upgrade " + Port() + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(
        run.out,
        {"Test serial port status ... Finished", "Collect STB information ... Finished",
         "Start downloading", "100%", "Start downloading ... Finished",
         "Start burning. DO NOT power off!", "100%", "Check the receiver's report ... Finished",
         "Program upgrade finished successfully ."}))
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_USERDATA_AT + 0x880));
}

TEST_P(StbflashJobTest, UpgradeWithVerifyReadsBackWhatItWrote) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type sn --verify " + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(
        run.out, {"Check the receiver's report ... Finished", "Read back and compare", "100%",
                  "Read back and compare ... Finished", "Program upgrade finished successfully ."}))
        << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Flash() == BeforeWithImage(SIM_SN_AT, SIM_MAIN_AT));
}

TEST_P(StbflashJobTest, VerifyExitsZeroOnAMatchingReceiverAndOneNamingTheOffsetOnAnother) {
    StartSim();
    const std::string image = Image(NewerImageLayout());
    ASSERT_EQ(Stbflash("upgrade " + Port() + "--type sn " + image).exitCode, 0);
    const ProcessRun same = Stbflash("verify " + Port() + "--type sn " + image);
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_NE(same.out.find("The receiver's flash holds the image."), std::string::npos)
        << same.out;
    // The main code was never written: it differs from the first byte its header does not share
    // with the receiver's (the id and the start of the length are the same).
    const ProcessRun other = Stbflash("verify " + Port() + "--type maincode " + image);
    EXPECT_EQ(other.exitCode, 1) << other.out << other.err;
    EXPECT_NE(other.err.find("Error: Read-back failed: the flash differs from the image at offset "
                             "0x00020005"),
              std::string::npos)
        << other.err;
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, UpgradeOfTheWholeImageByItsTypeName) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type " + Quoted("allcode + bootloader") + " " +
                 Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Flash() == image_.bytes);
}

TEST_P(StbflashJobTest, DumpWritesExactlyTheFlash) {
    StartSim();
    const std::string output = dir_.File("flash.bin");
    const ProcessRun run = Stbflash("dump " + Port() + output);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Test serial port status ... Finished", "Start Dumping Flash",
                                  "100%", "Start Dumping Flash ... Finished"}))
        << run.out;
    const std::string flash = ReadText(output);
    EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
}

TEST_P(StbflashJobTest, TheBlockListQuestionIsAnsweredNoWithoutATerminal) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type maincode " + Image(ShiftedLayout()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(BLOCK_LIST_QUESTION), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Transfer data failed."), std::string::npos) << run.out;
    EXPECT_EQ(Burns(), 0);
}

TEST_P(StbflashJobTest, YesAnswersTheBlockListQuestion) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type maincode --yes " + Image(ShiftedLayout()));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find(BLOCK_LIST_QUESTION), std::string::npos) << run.err;
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, ARefusedImageShowsItsBoxAndFails) {
    sim::SimOptions options = FastOptions();
    options.factory.hardwareText = "7726K2 HW.A";
    StartSim(options);
    const ProcessRun run = Stbflash("upgrade " + Port() + Image(NewerImageLayout()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("stbflash: SW is not designed for this HW, please change back to "
                           "offical SW!"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Burns(), 0);
}

TEST_P(StbflashJobTest, AnUnknownTypeIsAUsageErrorNamingTheItems) {
    StartSim();
    const ProcessRun run =
        Stbflash("upgrade " + Port() + "--type kernel " + Image(NewerImageLayout()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("\"maincode\""), std::string::npos) << run.err;
}

TEST_P(StbflashJobTest, PortsListsARunningSimulatorAndItsNumberReachesIt) {
    sim::SimOptions options = FastOptions();
    const std::string link = SimulatorLinkFolder() + "/job-cli-test-" + std::to_string(getpid());
    std::filesystem::create_directories(SimulatorLinkFolder());
    options.linkPath = link;
    StartSim(options);
    const ProcessRun ports = Stbflash("ports");
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    std::istringstream lines(ports.out);
    std::string line;
    std::string number;
    while (std::getline(lines, line)) {
        if (line.find(link) != std::string::npos) {
            number = line.substr(0, line.find(' '));
        }
    }
    ASSERT_FALSE(number.empty()) << ports.out;
    const std::string output = dir_.File("flash.bin");
    const ProcessRun dump = Stbflash("dump --port " + number + " " + output);
    EXPECT_EQ(dump.exitCode, 0) << dump.out << dump.err;
}

// Runs stbflash with these arguments in the background, its output in a file.
class BackgroundStbflash : public BackgroundProgram {
  public:
    BackgroundStbflash(const std::vector<std::string>& arguments, const std::string& out)
        : BackgroundProgram(STBFLASH_PATH, arguments, out) {
        EXPECT_TRUE(started());
    }
};

TEST_P(StbflashJobTest, CtrlCBetweenRepeatedJobsEndsCleanly) {
    StartSim();
    BackgroundStbflash run(
        {"upgrade", "--repeat", "--port", sim_->devicePath(), Image(NewerImageLayout())},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Next job in 15 s", 20000)) << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(2000), 0) << run.Output();
    EXPECT_EQ(Burns(), 1);
}

TEST_P(StbflashJobTest, CtrlCDuringTheDownloadCancelsItWithoutABurn) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;  // a download that lasts long enough to be interrupted
    StartSim(options);
    BackgroundStbflash run({"upgrade", "--type", "allcode + bootloader", "--port",
                            sim_->devicePath(), Image(NewerImageLayout())},
                           dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start downloading", 20000)) << run.Output();
    run.Interrupt();
    EXPECT_EQ(run.Wait(10000), 1) << run.Output();
    EXPECT_NE(run.Output().find("Transfer data failed."), std::string::npos) << run.Output();
    EXPECT_EQ(Burns(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, StbflashJobTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

// The packet generation's command layer is the one that writes diagnostic lines.
class StbflashVerboseTest : public StbflashJobTest {};

TEST_P(StbflashVerboseTest, VerboseAddsTheDiagnosticLines) {
    // A line that garbles a few packets makes the command layer retry and say so.
    sim::SimOptions options = FastOptions();
    options.faults.corruptReply = 0.003;
    options.faults.seed = 3;
    StartSim(options);
    const std::string output = dir_.File("flash.bin");
    const ProcessRun run = Stbflash("dump --verbose " + Port() + output);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("->"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(PacketGeneration, StbflashVerboseTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

class StbflashPortTest : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(StbflashPortTest, APortThatCannotBeOpenedSaysWhy) {
    const std::string out = dir_.File("out.txt");
    const std::string err = dir_.File("err.txt");
    const std::string command = std::string(STBFLASH_PATH) + " dump --port " +
                                dir_.File("no-such-tty") + " " + dir_.File("flash.bin") + " >" +
                                out + " 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = ReadText(err);
    EXPECT_NE(errors.find("Error: Can not open serial port!"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no-such-tty: No such file or directory"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("flash.bin")));
}

TEST_F(StbflashPortTest, ADumpIntoAMissingFolderIsRefusedAtOnce) {
    const std::string err = dir_.File("err.txt");
    const std::string command = std::string(STBFLASH_PATH) + " dump --port /dev/null " +
                                dir_.File("none/flash.bin") + " >/dev/null 2>" + err +
                                " </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(ReadText(err).find("Warning: Can not open file!"), std::string::npos);
}

TEST_F(StbflashPortTest, AnEmptyOrBlankPortIsAUsageErrorThatOpensNothing) {
    const std::string image = dir_.File("image.abs");
    WriteLayout(FactoryImageLayout(), image);
    for (const char* port : {"''", "' '", "'\t'"}) {
        for (const std::string& rest : {"dump " + dir_.File("flash.bin"), "upgrade " + image}) {
            const std::string err = dir_.File("err.txt");
            const std::string command = std::string(STBFLASH_PATH) + " " + rest + " --port " +
                                        port + " >/dev/null 2>" + err + " </dev/null";
            EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << command;
            const std::string errors = ReadText(err);
            EXPECT_NE(errors.find("the port must not be empty"), std::string::npos) << errors;
            EXPECT_EQ(errors.find("serial port"), std::string::npos) << errors;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("flash.bin")));
}

TEST_F(StbflashPortTest, AMissingPortIsAUsageError) {
    const std::string command =
        std::string(STBFLASH_PATH) + " dump " + dir_.File("flash.bin") + " >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
}

}  // namespace
}  // namespace stb::test
