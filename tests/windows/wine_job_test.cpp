// stbflash.exe under Wine against a simulated receiver of either generation, through a COM port
// of the prefix that leads to the simulator's pseudo-terminal: an upgrade and a dump end to end,
// a trace of a dump, the port list from the registry, and Ctrl-C, which Wine hands to the
// console control handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/job/job_sim_fixture.h"
#include "tests/support/trace_lines.h"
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

// What a first Windows user would send us: the port's identity, the DCB as Windows had it and as
// it was set, the time-outs, each with Windows' answer, and every byte of the job each way.
TEST_P(WindowsStbflashTest, ATracedDumpShowsTheSettingsReadAndSetAndEveryByteOfTheJob) {
    StartSim();
    WineComPort port(PortNumber(20), sim_->devicePath());
    const std::string output = dir_.File("flash.bin");
    const std::string tracePath = dir_.File("trace.txt");
    const ProgramRun run = Stbflash("dump --port " + port.name() + " --trace " +
                                    WindowsPath(tracePath) + " " + WindowsPath(output));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> lines = ReadLines(tracePath);
    const std::string& name = port.name();
    const std::size_t opening = IndexOf(lines, name + " opening; port list: device \"" + name);
    const std::size_t found = IndexOf(lines, name + " GetCommState(DCBlength=");
    const std::size_t timeouts = IndexOf(lines, name + " SetCommTimeouts(ReadIntervalTimeout=");
    const std::size_t set = IndexOf(lines, name + " SetCommState(DCBlength=");
    const std::size_t closed = IndexOf(lines, name + " close");
    ASSERT_LT(closed, lines.size()) << ReadText(tracePath).substr(0, 4000);
    EXPECT_LT(opening, found);
    // The settings come first: the time-outs are set on a line that took them.
    EXPECT_LT(found, set);
    EXPECT_LT(set, timeouts);
    EXPECT_LT(timeouts, closed);
    for (const std::size_t call : {found, timeouts, set}) {
        EXPECT_EQ(lines[call].substr(lines[call].size() - 5), "): ok") << lines[call];
    }
    // The job's line: 115200 baud, 8 bits, even parity (2), one stop bit (0).
    for (const char* field : {" BaudRate=115200 ", " ByteSize=8 ", " Parity=2 ", " StopBits=0 "}) {
        EXPECT_NE(lines[set].find(field), std::string::npos) << field << " in " << lines[set];
    }
    // Every byte of the flash that the dump carried came in through the trace: each stretch of
    // it that is not erased (an erased block may travel as less than its bytes) is there whole.
    const Bytes in = TracedBytes(lines, name, "in ");
    EXPECT_FALSE(TracedBytes(lines, name, "out").empty());
    constexpr std::size_t STRETCH = 256;
    std::size_t missing = 0;
    for (std::size_t at = 0; at + STRETCH <= before().size(); at += STRETCH) {
        const auto begin = before().begin() + static_cast<std::ptrdiff_t>(at);
        const auto end = begin + STRETCH;
        if (std::all_of(begin, end, [](std::uint8_t b) { return b == 0xFF; })) {
            continue;
        }
        const std::boyer_moore_horspool_searcher stretch(begin, end);
        missing += std::search(in.begin(), in.end(), stretch) == in.end() ? 1 : 0;
    }
    EXPECT_EQ(missing, 0u);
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

// One receiver on one COM port through the jobs of a bench day: every job opens the line that
// the one before left set up, whatever way that one ended.
TEST_P(WindowsStbflashTest, OnePortServesJobAfterJobWhateverTheLastOneEndedWith) {
    StartSim();
    WineComPort port(PortNumber(51), sim_->devicePath());
    for (const char* name : {"first.bin", "second.bin"}) {
        const std::string output = dir_.File(name);
        const ProgramRun dump = Stbflash("dump --port " + port.name() + " " + WindowsPath(output));
        ASSERT_EQ(dump.exitCode, 0) << name << "\n" << dump.out << dump.err;
        const std::string flash = ReadText(output);
        EXPECT_TRUE(Bytes(flash.begin(), flash.end()) == before()) << name;
    }
    const std::string otherHardware = dir_.File("other.abs");
    WriteLayout(NewerImageLayout(SUITED_LOADER, "9999ZZ HW.A"), otherHardware);
    const ProgramRun refused =
        Stbflash("upgrade --port " + port.name() + " --type allcode " + WindowsPath(otherHardware));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("SW is not designed for this HW"), std::string::npos)
        << refused.out << refused.err;
    const ProgramRun upgrade =
        Stbflash("upgrade --port " + port.name() + " --type 'allcode + bootloader' " +
                 Image(NewerImageLayout()));
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.out << upgrade.err;
    EXPECT_EQ(Burns(), 1);
    EXPECT_TRUE(Flash() == image_.bytes);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, WindowsStbflashTest,
                         ::testing::Values(sim::Generation::Packet, sim::Generation::Echo),
                         GenerationName);

// Windows runs no simulated receiver: its help does not offer them.
TEST(WindowsStbflashHelpTest, TheHelpSpeaksOfNoSimulatedReceivers) {
    TempDir dir;
    const ProgramRun help =
        RunUnderWine(STBFLASH_EXE_PATH, "--help", dir.File("out.txt"), dir.File("err.txt"));
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("List the serial ports"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("simulat"), std::string::npos) << help.out;
}

class WindowsCtrlCTest : public WindowsStbflashTest {};

TEST_P(WindowsCtrlCTest, CtrlCDuringADumpStopsItAndLeavesTheEarlierFile) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;  // a dump that lasts long enough to be interrupted
    StartSim(options);
    WineComPort port(36, sim_->devicePath());
    const std::string output = dir_.File("flash.bin");
    const std::string earlier = "the dump of another day\n";
    std::ofstream(output) << earlier;
    // The wine loader becomes the Windows program, so the signal reaches stbflash.exe itself.
    setenv("WINEPREFIX", WinePrefix().c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    BackgroundProgram run(
        WINE_PROGRAM_PATH,
        {STBFLASH_EXE_PATH, "dump", "--force", "--port", port.name(), WindowsPath(output)},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start Dumping Flash", 20000)) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Interrupt();
    EXPECT_EQ(run.Wait(15000), 130) << run.Output();
    EXPECT_NE(run.Output().find("Interrupted: the job stops at its next step."), std::string::npos)
        << run.Output();
    EXPECT_NE(run.Output().find("stbflash: cancelled — no file was written"), std::string::npos)
        << run.Output();
    EXPECT_EQ(ReadText(output), earlier);
}

// A job stopped with Ctrl-C leaves the port to the next one, which opens it and gets as far as
// the receiver's answer (here the refusal of an image for other hardware).
TEST_P(WindowsCtrlCTest, AfterACtrlCTheNextJobOpensThePortAgain) {
    sim::SimOptions options = FastOptions();
    options.paceBaud = 115200;
    StartSim(options);
    WineComPort port(56, sim_->devicePath());
    setenv("WINEPREFIX", WinePrefix().c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    BackgroundProgram run(
        WINE_PROGRAM_PATH,
        {STBFLASH_EXE_PATH, "dump", "--port", port.name(), WindowsPath(dir_.File("flash.bin"))},
        dir_.File("out.txt"));
    ASSERT_TRUE(run.WaitFor("Start Dumping Flash", 20000)) << run.Output();
    run.Interrupt();
    ASSERT_EQ(run.Wait(15000), 130) << run.Output();
    const std::string otherHardware = dir_.File("other.abs");
    WriteLayout(NewerImageLayout(SUITED_LOADER, "9999ZZ HW.A"), otherHardware);
    const ProgramRun refused =
        Stbflash("upgrade --port " + port.name() + " --type allcode " + WindowsPath(otherHardware));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("SW is not designed for this HW"), std::string::npos)
        << refused.out << refused.err;
}

// The packet generation is enough: how the interrupt arrives does not depend on the receiver.
INSTANTIATE_TEST_SUITE_P(PacketGeneration, WindowsCtrlCTest,
                         ::testing::Values(sim::Generation::Packet), GenerationName);

}  // namespace
}  // namespace stb::test
