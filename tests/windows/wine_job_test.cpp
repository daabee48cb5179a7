// stbflash.exe under Wine against a simulated receiver of either generation, through a COM port
// of the prefix that leads to the simulator's pseudo-terminal: an upgrade and a dump end to end,
// and the port list from the registry.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/job/job_sim_fixture.h"
#include "tests/windows/wine_support.h"

namespace stb::test {
namespace {

class WindowsStbflashTest : public JobAgainstSim {
  protected:
    // Each test and generation has a port of its own, since the tests run side by side.
    int PortNumber(int first) const { return first + (IsPacket() ? 0 : 1); }

    ProgramRun Stbflash(const std::string& arguments) {
        return RunUnderWine(STBFLASH_EXE_PATH, arguments, dir_.File("stdout.txt"),
                            dir_.File("stderr.txt"));
    }

    std::string Image(const ImageLayout& layout) {
        const std::string path = dir_.File("newer.abs");
        image_ = WriteLayout(layout, path);
        return WindowsPath(path);
    }
};

TEST_P(WindowsStbflashTest, AnUpgradeThroughTheComPortWritesTheWholeImage) {
    StartSim();
    WineComPort port(PortNumber(30), sim_->devicePath());
    const ProgramRun run = Stbflash("upgrade --port " + port.name() +
                                    " --type 'allcode + bootloader' " + Image(NewerImageLayout()));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Program upgrade finished successfully ."), std::string::npos)
        << run.out;
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == image_.bytes);
}

TEST_P(WindowsStbflashTest, ADumpThroughTheComPortWritesExactlyTheFlash) {
    StartSim();
    WineComPort port(PortNumber(32), sim_->devicePath());
    const std::string output = dir_.File("flash.bin");
    const ProgramRun run = Stbflash("dump --port " + port.name() + " " + WindowsPath(output));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Start Dumping Flash ... Finished"), std::string::npos) << run.out;
    const std::string flash = ReadText(output);
    EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
}

TEST_P(WindowsStbflashTest, PortsListsTheRegisteredComPortsAndANumberReachesOne) {
    StartSim();
    WineComPort port(PortNumber(34), sim_->devicePath());
    const ProgramRun ports = Stbflash("ports");
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    std::istringstream lines(ports.out);
    std::string line;
    std::string number;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string device;
        fields >> index >> device;
        if (device == port.name()) {
            number = index;
        }
    }
    ASSERT_FALSE(number.empty()) << ports.out;
    const std::string output = dir_.File("flash.bin");
    const ProgramRun dump = Stbflash("dump --port " + number + " " + WindowsPath(output));
    ASSERT_EQ(dump.exitCode, 0) << dump.out << dump.err;
    const std::string flash = ReadText(output);
    EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before());
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, WindowsStbflashTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

}  // namespace
}  // namespace stb::test
